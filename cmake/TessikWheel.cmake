# What `pip install .` puts into site-packages (scikit-build-core installs into its root):
# the three modules, the foundation package as ostrel/, the typing stub packages and the
# pytest plugin. Test support modules and benchmark baselines stay out of the wheel.
if(NOT SKBUILD)
  return()
endif()

set(_top_level_modules devio bimix odometry)
install(TARGETS ${_top_level_modules} LIBRARY DESTINATION .)
install(TARGETS ostrel_foundation LIBRARY DESTINATION ostrel)
install(DIRECTORY python/ostrel python/devio python/devio_testing python/stubs/ DESTINATION . PATTERN __pycache__ EXCLUDE)

# The wheel build compiles only what it ships (pyproject.toml names this target).
add_custom_target(wheel_modules)
add_dependencies(wheel_modules ${_top_level_modules} ostrel_foundation)
