// The programs' files: the host's (host/file.h), under the names the logic has always used.
#pragma once

#include "host/file.h"

namespace common {

using host::File;
using host::FileExists;
using host::FileIdentity;
using host::FindAsDos;
using host::IsDirectory;
using host::IsStreamOrDevice;
using host::NameTaken;
using host::ReadWholeFile;
using host::RemoveFile;
using host::RenameFile;
using host::SetInstalledDataDirectory;

}  // namespace common
