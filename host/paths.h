// DOS paths on the host. Programs compute with DOS path text; only when a file
// is opened, created, erased, renamed or searched is the text turned into a host
// path here, through the drive table of the environment variables DOSDRIVE_A to
// DOSDRIVE_Z and a lookup of every component without regard to letter case.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace host {

// Host directories that stand for the roots of the drives A to Z; an empty
// entry is a drive that does not exist.
struct DriveTable {
  std::array<std::string, 26> roots;
};

// Reads DOSDRIVE_<LETTER> (either case of the letter in the variable's name is
// not accepted: the name is upper case) and makes each root absolute.
DriveTable drive_table_from_environment();
// The table in use; read from the environment on first use.
const DriveTable& drive_table();
// Replaces the table in use (tests).
void set_drive_table(const DriveTable& table);

// The current drive, 'A' to 'Z': the mapped drive whose root holds the current
// directory (the deepest root when several do); 0 when none does.
char current_drive();

// Turns a DOS path into a host path. Forms: "X:\rest" (root of X), "X:rest"
// (current directory if X is the current drive, else root of X), "\rest" (root
// of the current drive, or of the host without one), "rest" (current
// directory), and "/..." (a host path). Both separators are accepted; ".." never
// climbs above the drive root. Each existing component is matched without regard
// to case (an exact spelling wins, else the first match in byte order); missing
// components keep their spelling. Returns false when the drive is not mapped.
bool to_host_path(std::string_view dos_path, std::string* host_path);

}  // namespace host
