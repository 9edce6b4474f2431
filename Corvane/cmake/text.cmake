# The UI text table. Its texts live in data/lanstr/lanstr.txt (all seven
# languages); at build time lanstrgen turns that file into constant C++ texts
# compiled into corvane_text, so nothing is read from files at run time.

# The reader of the text file, shared by the generator and the tests.
add_library(lanstrfile STATIC ${CORVANE_SOURCE_ROOT}/Corvane/lanstrfile.cpp)
target_include_directories(lanstrfile PUBLIC ${CORVANE_SOURCE_ROOT}/Corvane)
target_link_libraries(lanstrfile PUBLIC Qt5::Core)

add_executable(lanstrgen ${CORVANE_SOURCE_ROOT}/data/lanstr/lanstrgen.cpp)
target_link_libraries(lanstrgen PRIVATE lanstrfile)
# A build tool, not part of the install folder.
set_target_properties(lanstrgen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/buildtools)

set(LANSTR_SOURCE ${CORVANE_SOURCE_ROOT}/data/lanstr/lanstr.txt)
set(LANSTR_GENERATED ${CMAKE_BINARY_DIR}/generated/lanstr_rows.cpp)
add_custom_command(
  OUTPUT ${LANSTR_GENERATED}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND lanstrgen ${LANSTR_SOURCE} ${LANSTR_GENERATED}
  DEPENDS lanstrgen ${LANSTR_SOURCE}
  COMMENT "Generating the UI text table"
  VERBATIM)

corvane_layer(text
  SOURCES lanstr.cpp
  LIBS Qt5::Core)
target_sources(corvane_text PRIVATE ${LANSTR_GENERATED})
set_source_files_properties(${LANSTR_GENERATED} PROPERTIES SKIP_AUTOGEN ON)
