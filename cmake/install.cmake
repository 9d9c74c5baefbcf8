# Installing the library: the layers' libraries, the public headers under
# include/rizor/ (by their paths in the tree, with the umbrella header
# rizor/rizor.h), a CMake package (find_package(rizor CONFIG) gives
# rizor::rizor) and a pkg-config file (rizor.pc).
include(CMakePackageConfigHelpers)

# The headers a program may include. The others (decoders, wide-form helpers,
# the console, the platform and window layers) stay internal.
set(RIZOR_PUBLIC_HEADERS
  runtime/context.h runtime/hooks.h runtime/keys.h runtime/lock.h runtime/print.h runtime/random.h
  runtime/runtime.h runtime/string_descriptor.h runtime/strings.h runtime/text_view.h runtime/timer.h
  gfx/core/builtin_data.h gfx/core/display_driver.h gfx/core/draw_context.h gfx/core/image.h gfx/core/palette.h
  gfx/core/screen_state.h
  gfx/pixels/blenders.h gfx/pixels/cpu_switch.h gfx/pixels/pixel_format.h
  gfx/draw/circles.h gfx/draw/flood_fill.h gfx/draw/images.h gfx/draw/lines.h gfx/draw/pipeline.h
  gfx/draw/points.h gfx/draw/put_image.h gfx/draw/text.h
  gfx/drivers/driver.h gfx/drivers/gl/gl_routines.h
  gfx/screen/screen.h gfx/screen/snapshot.h)
foreach(header ${RIZOR_PUBLIC_HEADERS})
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${CMAKE_SOURCE_DIR}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/rizor/${folder})
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/include/rizor/rizor.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/rizor)

set(RIZOR_INSTALLED_TARGETS rizor rizor_console_whole rizor_runtime rizor_console rizor_gfx_core rizor_gfx_pixels
                            rizor_gfx_draw rizor_gfx_drivers rizor_gfx_screen)
if(TARGET rizor_platform)
  list(APPEND RIZOR_INSTALLED_TARGETS rizor_platform)
endif()
install(TARGETS ${RIZOR_INSTALLED_TARGETS} EXPORT rizorTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT rizorTargets NAMESPACE rizor:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/rizor)

configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/rizorConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/rizorConfig.cmake
                              INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/rizor)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/rizorConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/rizorConfig.cmake ${CMAKE_BINARY_DIR}/rizorConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/rizor)

# pkg-config: the layers from the top down; the console whole, as it
# registers itself and nothing names it.
set(RIZOR_PC_LIBS "-lrizor_gfx_screen -lrizor_gfx_draw -lrizor_gfx_drivers")
if(TARGET rizor_platform)
  string(APPEND RIZOR_PC_LIBS " -lrizor_platform")
endif()
string(APPEND RIZOR_PC_LIBS " -lrizor_gfx_pixels -lrizor_gfx_core -Wl,--whole-archive -lrizor_console"
       " -Wl,--no-whole-archive -lrizor_runtime -lpthread")
foreach(library ${CMAKE_DL_LIBS})
  string(APPEND RIZOR_PC_LIBS " -l${library}")
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/cmake/rizor.pc.in ${CMAKE_BINARY_DIR}/rizor.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/rizor.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
