# The layer table of the fixture tree: High depends on Low, never the reverse.
# High/Shared.h is data Low needs, mapped into Low by its path.  Each case
# names the files it checks in FIXTURE_FILES, separated by commas.
set(VX_LAYERS "Low;High")
set(VX_LAYER_Low_PATHS "Low/;High/Shared.h")
set(VX_LAYER_Low_REACHABLE "")
set(VX_LAYER_High_PATHS "High/")
set(VX_LAYER_High_REACHABLE "Low")
set(VX_FORBIDDEN "sim/")
string(REPLACE "," ";" VX_FILES "${FIXTURE_FILES}")
