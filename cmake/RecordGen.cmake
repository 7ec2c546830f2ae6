# oxvel_generate_records(<out-var> DIR <dir> TABLES <json...> [REFERENCES <json...>])
# Generates the record classes of TABLES into DIR at build time (REFERENCES are records they
# may name but that are generated elsewhere) and sets <out-var> to the generated files.
set(OXVEL_RECORDGEN ${CMAKE_CURRENT_LIST_DIR}/../tools/recordgen/recordgen.py)

function(oxvel_generate_records out_var)
    cmake_parse_arguments(G "" "DIR" "TABLES;REFERENCES" ${ARGN})
    set(_args --out ${G_DIR})
    foreach(_ref IN LISTS G_REFERENCES)
        list(APPEND _args --reference ${_ref})
    endforeach()
    list(APPEND _args ${G_TABLES})

    # The set of generated files follows the tables, so a change of a table reconfigures.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${G_TABLES} ${G_REFERENCES} ${OXVEL_RECORDGEN})
    execute_process(
        COMMAND ${Python3_EXECUTABLE} ${OXVEL_RECORDGEN} --list ${_args}
        OUTPUT_VARIABLE _files
        OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE _result
        ERROR_VARIABLE _error)
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR "The record tables do not generate: ${_error}")
    endif()

    add_custom_command(
        OUTPUT ${_files}
        COMMAND ${Python3_EXECUTABLE} ${OXVEL_RECORDGEN} ${_args}
        DEPENDS ${OXVEL_RECORDGEN} ${G_TABLES} ${G_REFERENCES}
        COMMENT "Generating record classes in ${G_DIR}"
        VERBATIM)
    set(${out_var} ${_files} PARENT_SCOPE)
endfunction()
