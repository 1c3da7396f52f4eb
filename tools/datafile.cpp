// datafile ROOT CATEGORY NAME
//
// Mounts the archives of the program folder ROOT in the start-up order,
// resolves NAME in CATEGORY as the engine does, writes the file's bytes to
// standard output (descrambled, and unpacked where the engine unpacks) and
// says on standard error where it was found. Exit status: 0 found, 1 not
// found, 2 found but unreadable or bad arguments.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

#include "base/build_settings.h"
#include "platform/text.h"
#include "resources/archive.h"
#include "resources/data_file.h"
#include "resources/scrambler.h"
#include "tool_help.h"

namespace {

constexpr char kHelp[] =
    "usage: datafile ROOT CATEGORY NAME\n"
    "Finds NAME in CATEGORY the way the engine does in the game folder ROOT: in\n"
    "the archives it mounts, in their order, then among the loose files. Writes\n"
    "the file's bytes to standard output (descrambled, and unpacked where the\n"
    "engine unpacks) and says on standard error where it was found.\n"
    "\n"
    "  CATEGORY    Script, ScrBin, Graph, Sound, SE, Voice, BGM, Movie or Dat (case\n"
    "              does not count); each tries NAME in its folder and with its\n"
    "              extensions (Graph: Graph\\NAME, .FBX, .BMP, .PNG, .DDS)\n"
    "  NAME        a name as scripts give it: folders by backslashes, case does\n"
    "              not count, the extension may be left out\n"
    "  -h, --help  this text\n"
    "\n"
    "Exit status: 0 found, 1 not found, 2 found but unreadable, or bad arguments.\n";

int Run(int argc, char** argv) {
  if (AsksForHelp(argc, argv)) return PrintHelp(kHelp);
  if (argc != 4) {
    fprintf(stderr, "usage: datafile ROOT CATEGORY NAME (datafile --help says more)\n");
    return 2;
  }
  if (chdir(argv[1]) != 0) {
    fprintf(stderr, "datafile: %s: cannot enter the folder\n", argv[1]);
    return 2;
  }
  SetScrambleKeyMode(0);
  DeriveScrambleKey(build_settings::kScrambleStartKey);
  SetTrailerWordMode(2);
  MountStartupArchives();

  // Names and categories are given in UTF-8 on the command line; inside
  // the engine they are Shift-JIS.
  std::string name = Utf8ToSjis(argv[3]);
  std::string category = Utf8ToSjis(argv[2]);
  char path[260];
  uint32_t flags = 0;
  if (!ResolveDataPath(path, sizeof path, &flags, name.c_str(), category.c_str(), kResolveRequest)) {
    fprintf(stderr, "datafile: '%s' not found in '%s'\n", argv[3], argv[2]);
    UnmountAllArchives();
    return 1;
  }
  DataFileLocation where;
  LocateDataFile(path, 1, &where);
  if (where.archived) {
    const ArchiveMount& m = MountTable[where.row];
    fprintf(stderr, "found in archive '%s' (row %d), entry '%s'%s\n", SjisToUtf8(m.path).c_str(), where.row,
            SjisToUtf8(m.prefix + m.entries[where.entry].name).c_str(), where.scrambled ? ", scrambled" : "");
  } else {
    fprintf(stderr, "found as loose file '%s'\n", where.hostPath.c_str());
  }
  uint32_t size = 0;
  void* data = LoadDataFile(path, 1, 0, &size, 0, 0);
  if (!data) {
    fprintf(stderr, "datafile: '%s' cannot be read (error %d)\n", SjisToUtf8(path).c_str(), FileError);
    UnmountAllArchives();
    return 2;
  }
  size_t written = fwrite(data, 1, size, stdout);
  FreeDataFile(data);
  UnmountAllArchives();
  return (written == size && fflush(stdout) == 0) ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    fprintf(stderr, "datafile: %s\n", e.what());
  } catch (...) {
    fprintf(stderr, "datafile: stopped by an unexpected error\n");
  }
  return 2;
}
