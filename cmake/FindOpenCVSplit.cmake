# Debian's split OpenCV -dev packages ship headers and libraries but no CMake
# or pkg-config entry, so we find the modules ourselves and expose them as
# imported targets opencv::core, opencv::imgproc, opencv::imgcodecs, opencv::dnn.
find_path(OpenCVSplit_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
foreach(mod core imgproc imgcodecs dnn)
  find_library(OpenCVSplit_${mod}_LIBRARY NAMES opencv_${mod})
  if(OpenCVSplit_${mod}_LIBRARY AND NOT TARGET opencv::${mod})
    add_library(opencv::${mod} SHARED IMPORTED)
    set_target_properties(opencv::${mod} PROPERTIES
      IMPORTED_LOCATION "${OpenCVSplit_${mod}_LIBRARY}"
      INTERFACE_INCLUDE_DIRECTORIES "${OpenCVSplit_INCLUDE_DIR}")
  endif()
endforeach()
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(OpenCVSplit REQUIRED_VARS OpenCVSplit_INCLUDE_DIR
  OpenCVSplit_core_LIBRARY OpenCVSplit_imgproc_LIBRARY OpenCVSplit_imgcodecs_LIBRARY OpenCVSplit_dnn_LIBRARY)
