# The code blocks of docs/*.md marked "<!-- example: PATH -->" are the files the tests run.
add_test(NAME docs_examples COMMAND perl ${CMAKE_CURRENT_SOURCE_DIR}/check_doc_examples.pl ${CMAKE_SOURCE_DIR})
set_tests_properties(docs_examples PROPERTIES LABELS "unit")
