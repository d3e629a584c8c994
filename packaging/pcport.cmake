# The Debian package (cpack -G DEB, made by ./run package): the three
# programs, their screen files, the man pages, FORMAT.md and the Python
# module. Dependencies come from the ELF files themselves (dpkg-shlibdeps
# over every one: programs and the module), plus what is loaded by name or
# run rather than linked.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pcport)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "pcport maintainers <pcport@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # pcport_VERSION_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screen designer and infiltration simulator, ported from DOS text mode")
# The long description: cpack puts the summary above it and indents each line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "vistel2 designs text-mode screens and keeps them in screen files; percola
simulates the infiltration of water from a pit into unsaturated soil, on
its forms or in batch (percola run, case, sweep, fit); mentool converts,
checks and exports screen files. The Python module percola runs cases,
sweeps and fits from Python with numpy, pandas and xarray.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded by name, not linked: PLplot's cairo driver (the PNG and SVG plots)
# and the console font mentool draws with. Run, not linked: the module's
# interpreter and numpy.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "plplot-driver-cairo, console-data, python3 (>= 3.11), python3 (<< 3.12), python3-numpy")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3-pandas, python3-xarray, python3-netcdf4")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
