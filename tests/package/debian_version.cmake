# Prints the Debian version that packaging/debian/debian.cmake gives the sources in SOURCE for the
# record's version VERSION.
#   cmake -DDEBIAN_CMAKE=<debian.cmake> -DSOURCE=<folder> -DVERSION=<version> -P debian_version.cmake
include(${DEBIAN_CMAKE})
qv_debian_version(${VERSION} ${SOURCE} version)
message(NOTICE "${version}")
