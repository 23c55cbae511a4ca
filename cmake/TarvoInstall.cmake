# The installed library as a host on Linux finds it (cmake --install, and the Debian package of
# the same files):
#   lib/libVexoModuleConfig.so.<version> (0.3.0), its SONAME link (libVexoModuleConfig.so.0.3,
#     see TARVO_SOVERSION) and the link libVexoModuleConfig.so for the linker;
#   include/vexo/: every public C header of c/include (TARVO_PUBLIC_HEADERS);
#   lib/pkgconfig/vexo-module-config.pc;
#   lib/cmake/VexoModuleConfig/: the package configuration and version files and the imported
#     target Vexo::ModuleConfig.
# Both the .pc file and the imported target put include/vexo on the include path, so a host
# writes #include <tarvo_ap.h> against the installed library as it does in this tree.
include(CMakePackageConfigHelpers)

set(TARVO_PACKAGE_SUMMARY "KNX module configuration at the factory, with a KNX stack, for C hosts")

set(TARVO_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/vexo)
set(TARVO_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/VexoModuleConfig)

set_target_properties(VexoModuleConfig PROPERTIES EXPORT_NAME ModuleConfig)
install(TARGETS VexoModuleConfig EXPORT VexoModuleConfigTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  FILE_SET HEADERS DESTINATION ${TARVO_INSTALL_INCLUDEDIR}
  INCLUDES DESTINATION ${TARVO_INSTALL_INCLUDEDIR})
install(EXPORT VexoModuleConfigTargets
  NAMESPACE Vexo::
  DESTINATION ${TARVO_INSTALL_CMAKEDIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VexoModuleConfigConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VexoModuleConfigConfig.cmake
  INSTALL_DESTINATION ${TARVO_INSTALL_CMAKEDIR})
# A host asks for the version whose SONAME it links: while the major version is 0 the SONAME
# moves with the minor version, and so does compatibility.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(TARVO_PACKAGE_COMPATIBILITY SameMinorVersion)
else()
  set(TARVO_PACKAGE_COMPATIBILITY SameMajorVersion)
endif()
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VexoModuleConfigConfigVersion.cmake
  COMPATIBILITY ${TARVO_PACKAGE_COMPATIBILITY})
install(FILES ${PROJECT_BINARY_DIR}/VexoModuleConfigConfig.cmake
              ${PROJECT_BINARY_DIR}/VexoModuleConfigConfigVersion.cmake
  DESTINATION ${TARVO_INSTALL_CMAKEDIR})

# The .pc file finds the prefix from its own place, so it holds wherever the files are put
# (cmake --install --prefix, the package's /usr, a scratch root).
file(RELATIVE_PATH TARVO_PC_TO_PREFIX
  ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" TARVO_PC_TO_PREFIX "${TARVO_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/vexo-module-config.pc.in
  ${PROJECT_BINARY_DIR}/vexo-module-config.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vexo-module-config.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The Debian package (cpack -G DEB, scripts/package.sh): the installed files under /usr. Its
# dependencies are the Debian packages of the shared libraries the library links, as
# dpkg-shlibdeps finds them; its shlibs file and ldconfig trigger let packages built against it
# depend on it in turn.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vexo-module-config)
set(CPACK_PACKAGE_VENDOR Vexo)
set(CPACK_PACKAGE_CONTACT "libVexoModuleConfig developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${TARVO_PACKAGE_SUMMARY}")
set(CPACK_PACKAGE_DESCRIPTION
  "libVexoModuleConfig.so configures KNX bus-access modules (manufacturer data, serial number, FDSK, keys, KNX QR text) and exports its KNX stack (USB HID, KNXnet/IP tunnelling and routing, device-management services, datapoint types) through C functions. The package holds the shared library, its public C headers, a pkg-config file and a CMake package.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
include(CPack)
