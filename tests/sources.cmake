# The tests of each area, for the Linux build (tests/CMakeLists.txt) and the
# Windows one (tests/windows/CMakeLists.txt). quorl_<area>_tests run on
# every platform; quorl_<area>_tests_<platform> only on that one. Each area's
# tests build into one program, so each area's tests build and fail on their
# own. A new platform adds its lists here as the platforms in CMakeLists.txt
# do for the sources.
set(quorl_test_areas fixtures runtime io callerlog screen bulletin console driver viewer)

# The DOS runtime's plain C++ parts (its heap and vsnprintf), built for the
# host too (tests/CMakeLists.txt adds their sources).
set(quorl_runtime_tests_POSIX runtime/format_test.cc runtime/heap_test.cc)

# The text operations the reference caller lines are made with.
set(quorl_fixtures_tests fixtures/text_operations_test.cc)

# The seam's two sides: POSIX descriptors and the flush thread; Win32
# handles, UTF-16 and long paths, and the replacement's calls answered as a
# real Windows does where Wine cannot.
set(quorl_io_tests io/temporary_name_test.cc)
set(quorl_io_tests_POSIX
  io/background_sync_test.cc io/posix_base_name_test.cc io/posix_file_system_test.cc)
set(quorl_io_tests_WINDOWS
  io/windows_base_name_test.cc io/windows_file_system_test.cc io/windows_path_test.cc
  io/windows_replace_test.cc)
# The other platforms' rules that are pure functions, built on the host as
# well, each with its platform's path rules in a program of its own
# (io_rules_tests_<platform>), as the area's lists above name them.
set(quorl_io_rules_platforms WINDOWS DOS)
set(quorl_io_rules_tests_WINDOWS io/windows_base_name_test.cc)
set(quorl_io_rules_sources_WINDOWS windows_base_name.cc drive_letter_path.cc)
set(quorl_io_rules_tests_DOS io/dos_base_name_test.cc)
set(quorl_io_rules_sources_DOS dos_base_name.cc drive_letter_path.cc)

set(quorl_callerlog_tests callerlog/caller_log_test.cc callerlog/extent_checksum_test.cc)
# The other platforms' extent checksum (DOS's sums of words), built on the
# host as well and held to the same tests, in a program of its own
# (callerlog_rules_tests_<platform>).
set(quorl_callerlog_rules_platforms DOS)
set(quorl_callerlog_rules_tests_DOS callerlog/extent_checksum_test.cc)
set(quorl_callerlog_rules_sources_DOS dos_extent_checksum.cc)
# Its cases are errno values and the POSIX calls that give them.
set(quorl_callerlog_tests_POSIX callerlog/caller_log_failure_test.cc)

set(quorl_screen_tests screen/cell_grid_test.cc screen/screen_decoder_test.cc)

set(quorl_bulletin_tests bulletin/bulletin_screen_test.cc bulletin/caller_line_test.cc)
# The built program run as a POSIX child; errno values and the calls that
# give them (mkdir, chmod, EISDIR); unnamed files, flock, FIFOs and
# PATH_MAX, which are Linux's.
set(quorl_bulletin_tests_POSIX
  bulletin/bulletin_bytes_test.cc bulletin/bulletin_file_test.cc bulletin/temporary_file_test.cc)

set(quorl_console_tests
  console/dos_pause_test.cc console/dos_text_screen_test.cc console/memory_console_test.cc console/title_screen_test.cc console/usage_screen_test.cc)
# A pseudo-terminal and libvterm. The Windows console's test needs a console
# of its own, so tests/windows/CMakeLists.txt builds it apart.
set(quorl_console_tests_POSIX
  console/console_pty_test.cc console/diagnostic_pty_test.cc console/terminal_console_test.cc)

set(quorl_driver_tests driver/text_bulletin_file_test.cc driver/visible_text_test.cc)
# POSIX processes (fork, exec, signals, pipes) to run the built program
# (tests/windows/end_to_end_test.sh runs quorl.exe instead), a Linux mount
# namespace for the full disk, and errno values with strerror's words.
set(quorl_driver_tests_POSIX
  driver/bulletin_set_test.cc driver/diagnostics_test.cc driver/documented_examples_test.cc
  driver/false_success_test.cc
  driver/full_disk_test.cc driver/live_log_test.cc
  driver/pass_table_test.cc driver/program_test.cc driver/run_test.cc
  driver/run_lock_test.cc driver/runtime_error_test.cc driver/side_by_side_test.cc
  driver/signal_test.cc driver/soak_test.cc
  driver/surroundings_test.cc)
# The Windows error numbers, the manifest embedded in quorl.exe, and what
# Windows will not let a rename replace.
set(quorl_driver_tests_WINDOWS driver/windows_bulletin_set_test.cc driver/windows_manifest_test.cc
  driver/windows_runtime_error_test.cc)

# The viewer draws on Unix terminals and is built there only.
set(quorl_viewer_tests_POSIX
  viewer/viewer_pty_test.cc viewer/viewer_support.cc viewer/viewer_test.cc)

# What the tests share (tests/support); a process, a pipe or a terminal of
# POSIX's only there.
set(quorl_test_support
  support/cp437_glyphs.cc support/faulty_file_system.cc support/memory_console.cc
  support/pass_table.cc support/scoped_temp_dir.cc)
set(quorl_test_support_POSIX
  support/pipe_capture.cc support/program_run.cc support/pty_run.cc
  support/side_by_side_file_system.cc support/stalled_run.cc support/vterm_screen.cc)
