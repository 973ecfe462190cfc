# A copy with CR LF line ends, taken as it is (configure_file would replace
# any @NAME@ in it); made again when the source changes. For the zips of the
# platforms whose editors want CR LF.
function(quorl_crlf_copy source destination)
  file(READ ${source} text)
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${destination} "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()
