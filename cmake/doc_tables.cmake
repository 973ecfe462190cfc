# The tables the documents share, each written once in docs/tables/NAME.md,
# put into each document in its own form by tools/documents.py (which says
# how a template asks for a table).
find_program(QUORL_PYTHON3 python3 REQUIRED)

# configure_file(TEMPLATE OUTPUT @ONLY) with the template's tables filled in
# first, in FORMAT (man, text or html); CRLF gives the output CR LF line
# ends.
function(quorl_configure_document template output format)
  cmake_parse_arguments(PARSE_ARGV 3 document "CRLF" "" "")
  get_filename_component(name ${output} NAME)
  set(filled ${PROJECT_BINARY_DIR}/generated/tables/${name}.in)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/generated/tables)
  set(script ${PROJECT_SOURCE_DIR}/tools/documents.py)
  execute_process(COMMAND ${QUORL_PYTHON3} ${script} fill ${format} ${template} ${filled}
                  COMMAND_ERROR_IS_FATAL ANY)
  if(document_CRLF)
    configure_file(${filled} ${output} @ONLY NEWLINE_STYLE CRLF)
  else()
    configure_file(${filled} ${output} @ONLY)
  endif()
  file(GLOB tables ${PROJECT_SOURCE_DIR}/docs/tables/*.md)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${template} ${tables} ${script})
endfunction()
