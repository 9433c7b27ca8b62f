// The host's own services for the program under node: node's crypto and zlib, and no serial port.
mergeInto(LibraryManager.library, {
  rupotxt_web_sha256: function (bytes, length, digest) {
    const hash = require('crypto').createHash('sha256');
    hash.update(HEAPU8.subarray(bytes >>> 0, (bytes >>> 0) + (length >>> 0)));
    HEAPU8.set(hash.digest(), digest >>> 0);
  },
  rupotxt_web_gunzip__deps: ['malloc'],
  rupotxt_web_gunzip: function (packed, length, most, unpacked, unpackedLength) {
    const zlib = require('zlib');
    let bytes;
    try {
      bytes = zlib.gunzipSync(HEAPU8.subarray(packed >>> 0, (packed >>> 0) + (length >>> 0)),
                              {maxOutputLength: most >>> 0});
    } catch (error) {
      return error instanceof RangeError || error.code === 'ERR_BUFFER_TOO_LARGE' ? 2 : 1;
    }
    const place = _malloc(Math.max(bytes.length, 1));
    HEAPU8.set(bytes, place >>> 0);
    HEAPU32[unpacked >>> 2] = place;
    HEAPU32[unpackedLength >>> 2] = bytes.length;
    return 0;
  },
  rupotxt_web_is_terminal: function (descriptor) {
    if (descriptor < 3) return require('tty').isatty(descriptor) ? 1 : 0;
    try {
      const stream = FS.getStream(descriptor);
      return stream && stream.nfd !== undefined && require('tty').isatty(stream.nfd) ? 1 : 0;
    } catch (error) {
      return 0;
    }
  },
  rupotxt_web_serial_ports: function () { return 0; },
  rupotxt_web_serial_open: function (index) { return -1; },
  rupotxt_web_serial_send: function (handle, bytes, length) { return 0; },
  rupotxt_web_serial_receive: function (handle, buffer, capacity, timeout) { return -1; },
  rupotxt_web_serial_set_rate: function (handle, baud) {},
  rupotxt_web_serial_drop: function (handle) {},
  rupotxt_web_serial_close: function (handle) {},
  rupotxt_web_stop_requested: function () { return 0; },
});
