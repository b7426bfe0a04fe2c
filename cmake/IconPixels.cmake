# The window icon's larger drawings go into the core library as pixels: decoding the PNG files took
# longer at start-up than showing a window. A small build tool (icon_pixels.cpp) writes them out.
# Only the sizes a window hands the desktop: the larger ones are installed with the program for
# desktops that show the program by its desktop entry.
add_executable(icon_pixels ${CMAKE_CURRENT_LIST_DIR}/icon_pixels.cpp)
target_link_libraries(icon_pixels PRIVATE Qt6::Gui)
set(LABLIX_ICON_DRAWINGS)
foreach(size 48 64)
    list(APPEND LABLIX_ICON_DRAWINGS ${PROJECT_SOURCE_DIR}/resources/icons/kvt-lablix-${size}.png)
endforeach()
set(LABLIX_ICON_PIXELS ${CMAKE_BINARY_DIR}/generated/IconPixels.cpp)
# The tool may be built with the sanitizers; what Qt keeps until exit is no fault of the build.
add_custom_command(OUTPUT ${LABLIX_ICON_PIXELS}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
                   COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
                           $<TARGET_FILE:icon_pixels> ${LABLIX_ICON_PIXELS} ${LABLIX_ICON_DRAWINGS}
                   DEPENDS icon_pixels ${LABLIX_ICON_DRAWINGS}
                   COMMENT "Compiling the program icon's drawings in as pixels" VERBATIM)
target_sources(lablixui PRIVATE ${LABLIX_ICON_PIXELS})
