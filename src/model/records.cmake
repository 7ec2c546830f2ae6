# The API record classes are generated at build time from the record tables in this
# folder (*.json, format in README.md) by tools/recordgen: one header/source pair per
# record, plus the factory's list of names, into <build>/src/generated/records.
# Hand-written record code, where a table asks for it, lives beside this file.
include(${PROJECT_SOURCE_DIR}/cmake/RecordGen.cmake)

file(GLOB OXVEL_RECORD_TABLES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.json)
set(OXVEL_RECORDS_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated/records)
oxvel_generate_records(OXVEL_RECORD_FILES DIR ${OXVEL_RECORDS_DIR} TABLES ${OXVEL_RECORD_TABLES})

target_sources(oxvel_core PRIVATE ${OXVEL_RECORD_FILES})
target_include_directories(oxvel_core PUBLIC ${OXVEL_RECORDS_DIR})

# Hand-written pieces of records (named by a table's handWritten fields) go here.
set(OXVEL_RECORD_PIECES ${CMAKE_CURRENT_LIST_DIR}/OXWebhookConfigurationActivities.cpp)
target_sources(oxvel_core PRIVATE ${OXVEL_RECORD_PIECES})
