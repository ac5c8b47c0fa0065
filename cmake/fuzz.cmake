# Each fuzz target under fuzz/ becomes its own libFuzzer executable and a
# CTest test that runs it for a bounded time on a copy of its seed corpus (the
# folder <name>_corpus beside it), so a run never writes into the tree.
set(TELVORIN_FUZZ_SECONDS 10 CACHE STRING "Seconds each fuzz target runs in the tests")
set(TELVORIN_FUZZ_WORK ${PROJECT_BINARY_DIR}/fuzz-work)

set(fuzz_targets byte_hash_fuzz code_field_fuzz conversions_fuzz export_fuzz files_fuzz index_fuzz
                 keyboard_fuzz line_scanner_fuzz update_fuzz utf8_form_fuzz)
foreach(name IN LISTS fuzz_targets)
  set(folder ${PROJECT_SOURCE_DIR}/fuzz)
  add_executable(${name} ${folder}/${name}.cpp)
  target_link_libraries(${name} PRIVATE telvorin_driver)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND}
                   -DFUZZER=$<TARGET_FILE:${name}>
                   -DCORPUS=${folder}/${name}_corpus
                   -DWORK=${TELVORIN_FUZZ_WORK}/${name}
                   -DSECONDS=${TELVORIN_FUZZ_SECONDS}
                   -P ${PROJECT_SOURCE_DIR}/cmake/run_fuzz.cmake)
endforeach()
