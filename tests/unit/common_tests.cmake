# The unit tests of every host: the system on the seam's fakes, and what each host's room does alike (a folder's
# lock, a disk's name). Each host's list is these and its own.
set(common_unit_tests
  unit/probe_test.cpp
  unit/directory_test.cpp
  unit/menu_test.cpp
  unit/document_walk_test.cpp
  unit/export_dialogue_test.cpp
  unit/image_formats_test.cpp
  unit/flux_test.cpp
  unit/board_test.cpp
  unit/file_text_test.cpp
  unit/command_line_test.cpp
  unit/report_test.cpp
  unit/host_folder_lock_test.cpp
  unit/open_disk_test.cpp
  unit/work_lanes_test.cpp)
