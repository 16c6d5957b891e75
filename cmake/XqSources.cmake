# Every .cpp below a source root belongs to that root's library; new files are
# picked up without editing the build.
function(xq_collect_sources out root)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${root}/*.cpp)
  set(${out} ${_srcs} PARENT_SCOPE)
endfunction()
