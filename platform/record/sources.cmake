# The recorder's sources, one list for the native build and the web's.
set(CARTOON_RECORD_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/gif_recorder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gif_encoder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gif_reorder.cpp)
