#!/usr/bin/env bash
# Fails when a C++ line added or changed since the formatting rules came in
# (the commit that added .clang-format) is not formatted by the rules of its
# folder.  Older lines are left as they are.  Formats nothing itself: to format
# your changed lines, add new files to git (git add -N <file>), then run
#   git clang-format-14 --force --extensions h,cpp "$(git log --diff-filter=A --format=%H -- .clang-format | tail -1)"
# (--force: files with unstaged changes too, which it keeps).
set -euo pipefail
cd "$(dirname "$0")/.."

base=$(git log --diff-filter=A --format=%H -- .clang-format | tail -1)
if [ -z "$base" ]; then
  echo "check-format: the commit that added .clang-format is not in this clone's history" >&2
  exit 1
fi

# Files not yet added to git are new throughout: each is diffed whole against
# nothing, beside the diff of the files git knows.
changed_lines() {
  git diff -U0 --no-color "$base" -- '*.h' '*.cpp'
  git ls-files -z -o --exclude-standard -- '*.h' '*.cpp' |
    while IFS= read -r -d '' file; do git diff --no-index -U0 --no-color /dev/null "$file" || true; done
}
report=$(changed_lines | clang-format-diff-14 -p1)
if [ -n "$report" ]; then
  echo "$report"
  echo "check-format: the lines above are not formatted; add new files to git (git add -N <file>), then run  git clang-format-14 --force --extensions h,cpp $base" >&2
  exit 1
fi

# Result codes by their names: a comment that cites 0x80000003 is read by
# looking the number up; VXR_E_INVALIDARG says it (ObjectBase/Result.h).
hex_codes=$(git grep --untracked -nE '(//|^ *\*).*0x8000(0001|0002|0003|0004|0008|[fF]{4})' -- \
  'VxFramework/*.h' 'VxFramework/*.cpp' 'Panel/*.h' 'Panel/*.cpp' 'DeviceControl/*.h' 'DeviceControl/*.cpp' \
  'DeviceControlClient/*.h' 'DeviceControlClient/*.cpp' 'JuceBackend/*.h' 'JuceBackend/*.cpp' 'sim/*.h' 'sim/*.cpp' \
  ':!VxFramework/ObjectBase/Result.h' || true)
if [ -n "$hex_codes" ]; then
  echo "$hex_codes"
  echo "check-format: the comments above cite result codes by number; name them (VXR_E_FAIL, VXR_E_INVALIDARG, ...)" >&2
  exit 1
fi
# Notification ids by their names: the application's texts are the protocol
# and stand once, in its id table (Panel/Engine/TestAppCommon/AppNotificationIds.h).
nid_texts=$(git grep --untracked -n '"NID_' -- 'Panel/*.h' 'Panel/*.cpp' ':!Panel/Engine/TestAppCommon/AppNotificationIds.h' || true)
if [ -n "$nid_texts" ]; then
  echo "$nid_texts"
  echo "check-format: the lines above spell notification ids; use Vx::Nid's names (AppNotificationIds.h, NotificationIds.h)" >&2
  exit 1
fi
# The kits' recipes (docs/pages.md, docs/controls.md): a page finds its children
# through the page kit (PageSupport::RequiredChild, OptionalChild), reaches the
# root engine through PageSupport::RootEngine, and gets its handler table from
# MakeHandlerTable.  Only each rule's kit files do these by hand; a match
# anywhere else in the product or the simulator is refused (comments aside,
# across line breaks), and a kit file that no longer does it leaves its list.
product_files=$(git ls-files -co --exclude-standard -- \
  'VxFramework/*.h' 'VxFramework/*.cpp' 'Panel/*.h' 'Panel/*.cpp' 'DeviceControl/*.h' 'DeviceControl/*.cpp' \
  'DeviceControlClient/*.h' 'DeviceControlClient/*.cpp' 'JuceBackend/*.h' 'JuceBackend/*.cpp' 'sim/*.h' 'sim/*.cpp')
# file:line:text of each match of the pattern (a Perl regex) whose text also
# matches the inner pattern, once the parts that match the optional third
# pattern are taken out of it, in the product's files.
kit_matches() {
  PATTERN=$1 INNER=$2 STRIP=${3:-} perl -e '
    while (my $file = <STDIN>) {
      chomp $file;
      open(my $in, "<", $file) or next;
      my $text = do { local $/; <$in> };
      # Comments become blanks, lines kept.
      $text =~ s{//[^\n]*|/\*.*?\*/}{ (my $c = $&) =~ s/[^\n]/ /g; $c }gse;
      while ($text =~ /$ENV{PATTERN}/g) {
        my ($start, $match) = ($-[0], $&);
        (my $tested = $match) =~ s/$ENV{STRIP}//g if length $ENV{STRIP};
        next if length $ENV{INNER} && ($tested // $match) !~ /$ENV{INNER}/;
        my $line = 1 + (substr($text, 0, $start) =~ tr/\n//);
        my ($shown) = split /\n/, $match;
        print "$file:$line:$shown\n";
      }
    }' <<<"$product_files"
}
# refuse_outside_kits <what> <pattern> <inner pattern> <advice> <kit files...>
refuse_outside_kits() {
  local what=$1 pattern=$2 inner=$3 advice=$4
  shift 4
  local found file
  found=$(kit_matches "$pattern" "$inner")
  for file in "$@"; do
    if ! grep -q "^$file:" <<<"$found"; then
      echo "check-format: $file no longer does $what; take it off its kit list in tools/check-format.sh" >&2
      exit 1
    fi
    found=$(grep -v "^$file:" <<<"$found" || true)
  done
  if [ -n "$found" ]; then
    echo "$found"
    echo "check-format: the lines above do $what outside the kits; $advice" >&2
    exit 1
  fi
}
# The page kit and the controls' kit (FindPart).  A cast of a name that a
# FindChild call gave, later in the same function, is the same cast: splitting
# the call over two statements does not hide it.
find_child_cast_kits=(Panel/UI/TestAppCommon/PageSupport.h VxFramework/ControlBase/ControlSupport.h)
refuse_outside_kits 'a dynamic_cast of FindChild' \
  'dynamic_cast\s*<(?<type>(?:[^<>]|<(?&type)>)*)>\s*\((?<operand>(?:[^()]|\((?&operand)\))*)\)|\b(?<held>[A-Za-z_]\w*)\s*(?:=|\(|\{)[^;{}]*?\bFindChild\s*\([^;]*;(?:(?!(?m:^)\})[\s\S])*?dynamic_cast\s*<(?<cast>(?:[^<>]|<(?&cast)>)*)>\s*\(\s*\k<held>\b' \
  '\bFindChild\s*\(' \
  'use PageSupport::RequiredChild, OptionalChild or ExpectedChild (a page), FindPart or FindRequiredPart (a control, ControlBase/ControlSupport.h)' \
  "${find_child_cast_kits[@]}"
# The engine's own definition, the engine's module base (below the page kit)
# and the page kit.
root_engine_kits=(Panel/Engine/TestAppCommon/RootModuleEngine.cpp Panel/Engine/TestAppCommon/TestModule.cpp
  Panel/UI/TestAppCommon/PageSupport.cpp)
refuse_outside_kits 'LRootModuleEngine::GetInstance()' '\bLRootModuleEngine\s*::\s*GetInstance\s*\(' '' \
  'use PageSupport::RootEngine() (Panel/UI/TestAppCommon/PageSupport.h)' "${root_engine_kits[@]}"
handler_table_kits=(VxFramework/Notification/NotificationHandler.h)
refuse_outside_kits 'new LNotificationHandler' '\bnew\s+(?:(?:::)?\s*Vx\s*::\s*)?LNotificationHandler\b' '' \
  'use MakeHandlerTable(this) (VxFramework/Notification/NotificationHandler.h)' "${handler_table_kits[@]}"
# Text from outside enters JUCE through one conversion: JUCE sizes malformed
# UTF-8 by decoding it, then copies every byte, past its buffer.  Only
# Vx::ToJuceString (JuceBackend/ValidUtf8.cpp) hands JUCE's decoder bytes, and
# only once it made them whole.
utf8_decoders=$(git grep --untracked -n 'fromUTF8' -- \
  'VxFramework/*.h' 'VxFramework/*.cpp' 'Panel/*.h' 'Panel/*.cpp' 'DeviceControl/*.h' 'DeviceControl/*.cpp' \
  'DeviceControlClient/*.h' 'DeviceControlClient/*.cpp' 'JuceBackend/*.h' 'JuceBackend/*.cpp' 'sim/*.h' 'sim/*.cpp' \
  ':!JuceBackend/ValidUtf8.cpp' || true)
if [ -n "$utf8_decoders" ]; then
  echo "$utf8_decoders"
  echo "check-format: the lines above decode UTF-8 with juce::String::fromUTF8, which writes past its buffer on malformed text; use Vx::ToJuceString (JuceBackend/ValidUtf8.h)" >&2
  exit 1
fi
# JUCE also decodes bytes it fetches itself, just as unchecked: the working
# folder (File::getCurrentWorkingDirectory, and so every File of a relative
# path), $HOME (File::getSpecialLocation, and every File of a path starting
# with "~"), and a char pointer made a File or a child file's name.  Only the
# conversion's files make those: Vx::WorkingFolder, SpecialFolder and
# FileAtPath (JuceBackend/ValidFile.h) read the folders themselves and make a
# File of text from outside; comments aside, a match anywhere else is refused.
conversion_files=(JuceBackend/ValidUtf8.cpp JuceBackend/ValidFile.cpp)
juce_reads=$(kit_matches '\b(?:CharPointer_UTF8|getCurrentWorkingDirectory|getSpecialLocation)\b' '')
# A File's text (its constructor's, a declaration's, a child file's name) that
# holds a char pointer: a .c_str() or .data(), argv, getenv or a cast to char*,
# once what passes the conversion is taken out of it.
file_argument='\((?<argument>(?:[^()]|\((?&argument)\))*)\)'
juce_reads+=$'\n'$(kit_matches \
  "(?:\\b(?:File|getChildFile|getSiblingFile|getNonexistentChildFile|createFileWithoutCheckingPath)|\\bFile\\s+\\w+)\\s*$file_argument|(?<!class )(?<!struct )\\bFile(?:\\s+\\w+)?\\s*\\{(?<list>(?:[^{}]|\\{(?&list)\\})*)\\}" \
  '\.c_str\s*\(|\.data\s*\(|\bargv\b|\bgetenv\b|\(\s*(?:const\s+)?(?:unsigned\s+)?char\s*\*\s*\)|_cast\s*<\s*(?:const\s+)?(?:unsigned\s+)?char\s*\*' \
  '\b(?:ToJuceString|FileAtPath)\s*(?<converted>\((?:[^()]|(?&converted))*\))')
for file in "${conversion_files[@]}"; do
  juce_reads=$(grep -v "^$file:" <<<"$juce_reads" || true)
done
juce_reads=$(grep -v '^$' <<<"$juce_reads" || true)
if [ -n "$juce_reads" ]; then
  echo "$juce_reads"
  echo "check-format: the lines above let JUCE decode bytes it fetches or is handed unchecked; use Vx::WorkingFolder, SpecialFolder or FileAtPath (JuceBackend/ValidFile.h), or Vx::ToJuceString (JuceBackend/ValidUtf8.h)" >&2
  exit 1
fi
# JUCE's directory walks hand every entry's name to its decoder unchecked
# and follow links to folders without end; the product lists no folder through
# them.  The font folders are walked by the backend itself
# (JuceBackend/native/juce_linuxfb_Fonts.cpp), each name checked.
juce_walks=$(kit_matches '\b(?:RangedDirectoryIterator|DirectoryIterator|findChildFiles|getNumberOfChildFiles|containsSubDirectories)\b' '')
if [ -n "$juce_walks" ]; then
  echo "$juce_walks"
  echo "check-format: the lines above walk a folder with JUCE, which decodes each entry's name unchecked and follows links without end; read the folder with opendir and check each name with Vx::ToValidUtf8 (JuceBackend/ValidUtf8.h), as the font walk does" >&2
  exit 1
fi
# One member prefix, mName (docs/layers.md).  Only the files below keep m_
# members: the control base's and the root window's fields, which derived
# controls and the tests know by those names.  A declaration of an m_ member
# anywhere else is refused; a file that loses its last one leaves the list.
m_prefix_files=(VxFramework/ControlBase/Control.h VxFramework/ControlBase/RootWindow.h)
m_declaration='^[[:space:]]*[A-Za-z_][A-Za-z0-9_:<>,*& ]*[[:space:]*&>,]m_[A-Za-z0-9_]+[[:space:]]*(;|=[^=]|\{|\[|:[[:space:]]*[0-9])'
m_members=$(git grep --untracked -nE "$m_declaration" -- \
  'VxFramework/*.h' 'VxFramework/*.cpp' 'Panel/*.h' 'Panel/*.cpp' 'DeviceControl/*.h' 'DeviceControl/*.cpp' \
  'DeviceControlClient/*.h' 'DeviceControlClient/*.cpp' 'JuceBackend/*.h' 'JuceBackend/*.cpp' 'sim/*.h' 'sim/*.cpp' |
  grep -vE '^[^:]+:[0-9]+:[[:space:]]*(return|delete|throw|else|case|goto|co_return|co_yield)\b' || true)
for file in "${m_prefix_files[@]}"; do
  if ! grep -q "^$file:" <<<"$m_members"; then
    echo "check-format: $file declares no m_ member any more; take it off m_prefix_files in tools/check-format.sh" >&2
    exit 1
  fi
  m_members=$(grep -v "^$file:" <<<"$m_members" || true)
done
if [ -n "$m_members" ]; then
  echo "$m_members"
  echo "check-format: the members above take the prefix m (mValue, mMidiPort), not m_" >&2
  exit 1
fi
echo "check-format: changed lines are formatted"
