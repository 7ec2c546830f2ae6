# The API record classes are generated at build time from the record tables in
# tools/records/ (one header/source pair per record, plus the factory's list of names).
# Hand-written record code, where a table asks for it, lives beside this file.

file(GLOB OXVEL_RECORD_TABLES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/records/*.json)
set(OXVEL_RECORDGEN ${PROJECT_SOURCE_DIR}/tools/recordgen/recordgen.py)
set(OXVEL_RECORDS_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated/records)

# The set of generated files follows the tables, so a change of a table reconfigures.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${OXVEL_RECORD_TABLES} ${OXVEL_RECORDGEN})
execute_process(
    COMMAND ${Python3_EXECUTABLE} ${OXVEL_RECORDGEN} --list --out ${OXVEL_RECORDS_DIR} ${OXVEL_RECORD_TABLES}
    OUTPUT_VARIABLE OXVEL_RECORD_FILES
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE _recordgen_result
    ERROR_VARIABLE _recordgen_error)
if(NOT _recordgen_result EQUAL 0)
    message(FATAL_ERROR "The record tables do not generate: ${_recordgen_error}")
endif()

add_custom_command(
    OUTPUT ${OXVEL_RECORD_FILES}
    COMMAND ${Python3_EXECUTABLE} ${OXVEL_RECORDGEN} --out ${OXVEL_RECORDS_DIR} ${OXVEL_RECORD_TABLES}
    DEPENDS ${OXVEL_RECORDGEN} ${OXVEL_RECORD_TABLES}
    COMMENT "Generating the API record classes"
    VERBATIM)

target_sources(oxvel_core PRIVATE ${OXVEL_RECORD_FILES})
target_include_directories(oxvel_core PUBLIC ${OXVEL_RECORDS_DIR})
