# SQLite from the amalgamation, fetched pinned at configure time; never committed.
set(VELORA_SQLITE_DIR ${CMAKE_BINARY_DIR}/_deps/sqlite3)
execute_process(
  COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/fetch-sqlite.sh ${VELORA_SQLITE_DIR}
  RESULT_VARIABLE _sqlite_fetch)
if(NOT _sqlite_fetch EQUAL 0)
  message(FATAL_ERROR "could not fetch the SQLite amalgamation")
endif()

add_library(velora_sqlite STATIC ${VELORA_SQLITE_DIR}/sqlite3.c)
target_include_directories(velora_sqlite SYSTEM PUBLIC ${VELORA_SQLITE_DIR})
target_compile_definitions(velora_sqlite PUBLIC
  SQLITE_ENABLE_FTS5
  SQLITE_DQS=0
  SQLITE_DEFAULT_FOREIGN_KEYS=0
  SQLITE_THREADSAFE=1
  SQLITE_OMIT_LOAD_EXTENSION)
set_target_properties(velora_sqlite PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_compile_options(velora_sqlite PRIVATE -w)
target_link_libraries(velora_sqlite PUBLIC Threads::Threads ${CMAKE_DL_LIBS} m)
