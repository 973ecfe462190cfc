# Prints what QUORL.EXE takes: the file, and its two segments (code; data,
# heap and stack) with what each has free, from the linker's symbols. The
# link itself fails when either keeps less than 8 KiB free
# (cmake/dos-exe.ld); this fails the build too.
#   cmake -DELF=... -DEXE=QUORL.EXE -DNM=... -P dos_image_report.cmake
# With -DTEXT_IN=... -DTEXT_OUT=... instead of -DEXE, it writes TEXT_IN with
# the memory DOS must have free for the program (@QUORL_DOS_BYTES@, and
# @QUORL_DOS_KB@ in whole KB) filled in, so that QUORL.TXT says what the
# build linked.
execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
foreach(name __code_size __image_end __bss_start __bss_end __heap_start __heap_end __stack_top
        __extra_paragraphs __code_paragraphs)
  string(REGEX MATCH "([0-9a-f]+) [A-Za-z] ${name}\n" found "${symbols}")
  if(NOT found)
    message(FATAL_ERROR "${ELF}: no symbol ${name}")
  endif()
  math(EXPR ${name} "0x${CMAKE_MATCH_1}")
endforeach()
math(EXPR needed "(16 + ${__code_paragraphs} + (${__stack_top} + 15) / 16) * 16")
if(DEFINED TEXT_IN)
  math(EXPR kb "(${needed} + 1023) / 1024")
  # 80256 as 80,256, as MEM writes its figures.
  string(REGEX REPLACE "([0-9])([0-9][0-9][0-9])$" "\\1,\\2" bytes "${needed}")
  file(READ ${TEXT_IN} text)
  string(REPLACE "@QUORL_DOS_BYTES@" "${bytes}" text "${text}")
  string(REPLACE "@QUORL_DOS_KB@" "${kb}" text "${text}")
  # The text keeps the CR LF line ends of its template.
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${TEXT_OUT} "${text}")
  return()
endif()
file(SIZE ${EXE} file_size)
math(EXPR bss "${__heap_start} - ${__bss_start}")
math(EXPR heap "${__heap_end} - ${__heap_start}")
math(EXPR stack "${__stack_top} - ${__heap_end}")
math(EXPR code_free "65536 - ${__code_size}")
math(EXPR data_free "65536 - ${__stack_top}")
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
