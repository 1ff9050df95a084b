# Shared by the configure step (Layers.cmake) and the build step's check
# (CheckLayers.cmake), which both have the table in VX_LAYERS and
# VX_LAYER_<layer>_PATHS.

# vx_layer_of(<out> <file>): the layer of a file given relative to the project
# root, or "" when no layer holds it.  A path that names a header (X.h) names its
# source (X.cpp) too, so a header mapped into another layer than its folder's
# never leaves its source behind.
function(vx_layer_of out file)
  set(best "")
  set(best_length -1)
  foreach(layer IN LISTS VX_LAYERS)
    foreach(prefix IN LISTS VX_LAYER_${layer}_PATHS)
      string(LENGTH "${prefix}" length)
      set(candidates ${prefix})
      if(prefix MATCHES "^(.+)\\.h$")
        list(APPEND candidates ${CMAKE_MATCH_1}.cpp)
      endif()
      foreach(candidate IN LISTS candidates)
        string(FIND "${file}" "${candidate}" position)
        if(position EQUAL 0 AND length GREATER best_length)
          set(best ${layer})
          set(best_length ${length})
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()
