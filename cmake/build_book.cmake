# Builds an opening book with the engine itself, as a user would:
#   cmake -DENGINE=<program> -DPGN=<games> -DOUTPUT=<book file> -P build_book.cmake
# The engine writes book.bin, its run files and its log into its working
# directory, so it works in a directory of its own.
get_filename_component(out_dir "${OUTPUT}" DIRECTORY)
set(work "${out_dir}/book-build")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
file(WRITE "${work}/commands" "book admin\ncreate ${PGN}\nquit\n")
execute_process(COMMAND "${ENGINE}" --book off
                INPUT_FILE "${work}/commands"
                WORKING_DIRECTORY "${work}"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS "${work}/book.bin" OR NOT out MATCHES "found 0 errors during parsing")
  message(FATAL_ERROR "building the opening book from ${PGN} failed (${status}):\n${out}\n${err}")
endif()
file(COPY_FILE "${work}/book.bin" "${OUTPUT}")
file(REMOVE_RECURSE "${work}")
