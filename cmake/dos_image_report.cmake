# Prints what QUORL.EXE takes: the file, and its two segments (code; data,
# heap and stack) with what each has free, from the linker's symbols. The
# link itself fails when either keeps less than 8 KiB free
# (cmake/dos-exe.ld); this fails the build too.
execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
foreach(name __code_size __image_end __bss_start __bss_end __heap_start __heap_end __stack_top
        __extra_paragraphs __code_paragraphs)
  string(REGEX MATCH "([0-9a-f]+) [A-Za-z] ${name}\n" found "${symbols}")
  if(NOT found)
    message(FATAL_ERROR "${ELF}: no symbol ${name}")
  endif()
  math(EXPR ${name} "0x${CMAKE_MATCH_1}")
endforeach()
file(SIZE ${EXE} file_size)
math(EXPR bss "${__heap_start} - ${__bss_start}")
math(EXPR heap "${__heap_end} - ${__heap_start}")
math(EXPR stack "${__stack_top} - ${__heap_end}")
math(EXPR code_free "65536 - ${__code_size}")
math(EXPR data_free "65536 - ${__stack_top}")
math(EXPR needed "(16 + ${__code_paragraphs} + (${__stack_top} + 15) / 16) * 16")
message(STATUS "QUORL.EXE: ${file_size} bytes; code segment ${__code_size} bytes "
               "(${code_free} free); data segment ${__stack_top} bytes: data ${__image_end}, "
               "bss ${bss}, heap ${heap}, stack ${stack} (${data_free} free); DOS gives it "
               "${needed} bytes with the PSP")
foreach(segment code data)
  if(${segment}_free LESS 8192)
    message(FATAL_ERROR "QUORL.EXE: the ${segment} segment has ${${segment}_free} bytes free, "
                        "less than 8 KiB")
  endif()
endforeach()
