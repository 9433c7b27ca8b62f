// The host's own services for the program in the page, given by the page's script as Module.host. Those that
// answer with a promise suspend the program until they answer (the page names them in suspendingImports).
mergeInto(LibraryManager.library, {
  rupotxt_web_sha256: function (bytes, length, digest) {
    const start = bytes >>> 0;
    return Module['host'].sha256(HEAPU8.slice(start, start + (length >>> 0))).then(function (hash) {
      HEAPU8.set(hash, digest >>> 0);
    });
  },
  rupotxt_web_gunzip__deps: ['malloc'],
  rupotxt_web_gunzip: function (packed, length, most, unpacked, unpackedLength) {
    const start = packed >>> 0;
    return Module['host'].gunzip(HEAPU8.slice(start, start + (length >>> 0)), most >>> 0).then(function (result) {
      if (result.status !== 0) return result.status;
      const place = _malloc(Math.max(result.bytes.length, 1));
      HEAPU8.set(result.bytes, place >>> 0);
      HEAPU32[unpacked >>> 2] = place;
      HEAPU32[unpackedLength >>> 2] = result.bytes.length;
      return 0;
    });
  },
  rupotxt_web_is_terminal: function (descriptor) {
    return descriptor === 2 && Module['host'].stderrIsTerminal ? 1 : 0;
  },
  rupotxt_web_serial_ports: function () { return Module['host'].serial.ports(); },
  rupotxt_web_serial_open: function (index) { return Module['host'].serial.open(index); },
  rupotxt_web_serial_send: function (handle, bytes, length) {
    const start = bytes >>> 0;
    return Module['host'].serial.send(handle, HEAPU8.slice(start, start + (length >>> 0)));
  },
  rupotxt_web_serial_receive: function (handle, buffer, capacity, timeout) {
    return Module['host'].serial.receive(handle, capacity >>> 0, timeout).then(function (got) {
      if (typeof got === 'number') return got;
      HEAPU8.set(got, buffer >>> 0);
      return got.length;
    });
  },
  rupotxt_web_serial_set_rate: function (handle, baud) { return Module['host'].serial.setRate(handle, baud >>> 0); },
  rupotxt_web_serial_drop: function (handle) { return Module['host'].serial.drop(handle); },
  rupotxt_web_serial_close: function (handle) { return Module['host'].serial.close(handle); },
  rupotxt_web_stop_requested: function () { return Module['host'].stopRequested() ? 1 : 0; },
});
