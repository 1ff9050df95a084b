# The layer table of the fixture tree: High depends on Low, never the reverse.
# High/Shared.h is data Low needs, mapped into Low by its path.  High/Common/
# and High/Own/ are kept apart within High.  Each case
# names the files it checks in FIXTURE_FILES, separated by commas.
set(VX_LAYERS "Low;High")
set(VX_LAYER_Low_PATHS "Low/;High/Shared.h")
set(VX_LAYER_Low_REACHABLE "")
set(VX_LAYER_High_PATHS "High/")
set(VX_LAYER_High_REACHABLE "Low")
set(VX_FORBIDDEN "sim/")
# High/Common/ is what High's parts share; it never includes High/Own/.
set(VX_APART_RULES "CommonApart")
set(VX_APART_CommonApart_FILES "High/Common/")
set(VX_APART_CommonApart_NEVER "High/Own/")
set(VX_APART_CommonApart_WHY "shared code needs no part's own")
string(REPLACE "," ";" VX_FILES "${FIXTURE_FILES}")
