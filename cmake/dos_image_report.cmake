# Prints what QUORL.COM takes: the file, and the one segment it runs in (PSP,
# image, data, heap, stack), from the linker's symbols. The link itself
# fails if they do not fit 64 KiB (cmake/dos-com.ld).
execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
foreach(name __image_end __bss_start __bss_end __heap_start __heap_end __stack_top)
  string(REGEX MATCH "([0-9a-f]+) [A-Za-z] ${name}\n" found "${symbols}")
  if(NOT found)
    message(FATAL_ERROR "${ELF}: no symbol ${name}")
  endif()
  math(EXPR ${name} "0x${CMAKE_MATCH_1}")
endforeach()
file(SIZE ${COM} file_size)
math(EXPR data "${__bss_end} - ${__bss_start}")
math(EXPR heap "${__heap_end} - ${__heap_start}")
math(EXPR stack "${__stack_top} - ${__heap_end}")
math(EXPR free "65536 - ${__stack_top}")
message(STATUS "QUORL.COM: ${file_size} bytes; runs in ${__stack_top} bytes of one 64 KiB "
               "segment (PSP 256, image ${file_size}, data ${data}, heap ${heap}, "
               "stack ${stack}; ${free} to spare)")
