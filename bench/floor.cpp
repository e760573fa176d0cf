// The floor the programs are measured against: the system calls each job
// needs and nothing else, on one thread.
//   bench_floor pack OUTPUT    lists the current folder's tree; opens, reads
//                              and closes each file in turn, appending it to
//                              one output.
//   bench_floor pack-checked OUTPUT
//                              what a packer that writes the index before the
//                              data and checks each file must do at least:
//                              lists the tree with one fstatat per entry (the
//                              sizes), then opens, fstats, copies and closes
//                              each file in turn into its place after the
//                              index, then writes the header and index.
//   bench_floor unpack ARCHIVE reads an archive's index and creates, writes
//                              and closes each entry's file below the
//                              current folder, making its folders.
// No checks beyond what the calls return, no letter case, no lines: a bound,
// not a program for use.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t Block = 64000;
constexpr size_t HeaderSize = 16;
constexpr size_t EntrySize = 136;
constexpr size_t NameSize = 128;

int Fail(const char* what) {
  std::perror(what);
  return 1;
}

uint32_t Le32(const unsigned char* bytes) {
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t{bytes[3]} << 24;
}

// The output, with small files gathered in one block before they are written.
struct Output {
  int fd;
  off_t at = 0;
  std::vector<char> block = std::vector<char>(Block);
  size_t fill = 0;
  bool PassOn() {
    if (fill > 0 && pwrite(fd, block.data(), fill, at) != static_cast<ssize_t>(fill)) return false;
    at += static_cast<off_t>(fill);
    fill = 0;
    return true;
  }
};

// Appends every regular file below folder to the output, in the order listed.
bool PackFolder(const std::string& folder, Output& out) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name == "GOB") continue;
    const std::string path = folder == "." ? name : folder + "/" + name;
    if (entry->d_type == DT_DIR) {
      if (!PackFolder(path, out)) return false;
      continue;
    }
    const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    // One read takes a small file whole; a larger one goes on in the kernel.
    if (out.fill == Block && !out.PassOn()) return false;
    const ssize_t got = read(in, out.block.data() + out.fill, Block - out.fill);
    if (got < 0) return false;
    out.fill += static_cast<size_t>(got);
    if (out.fill == Block) {
      if (!out.PassOn()) return false;
      for (;;) {
        const ssize_t copied = copy_file_range(in, nullptr, out.fd, &out.at, SIZE_MAX >> 2, 0);
        if (copied < 0) return false;
        if (copied == 0) break;
      }
    }
    close(in);
  }
  closedir(dir);
  return true;
}

// A file listed: its path, its name as stored ("\" between folders) and its size.
struct Listed {
  std::string path;
  std::string stored;
  off_t size;
};

// Lists every regular file below folder, in the order listed, each looked
// at once from its folder's descriptor.
bool ListFolder(const std::string& folder, const std::string& stored, std::vector<Listed>& files) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name == "GOB") continue;
    struct stat status;
    if (fstatat(dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
    const std::string path = folder == "." ? name : folder + "/" + name;
    const std::string storedPath = stored.empty() ? name : stored + "\\" + name;
    if (S_ISDIR(status.st_mode)) {
      if (!ListFolder(path, storedPath, files)) return false;
    } else if (S_ISREG(status.st_mode)) {
      files.push_back({path, storedPath, status.st_size});
    }
  }
  closedir(dir);
  return true;
}

void PutLe32(unsigned char* to, uint32_t value) {
  for (int i = 0; i < 4; ++i) to[i] = static_cast<unsigned char>(value >> (8 * i));
}

int PackChecked(const char* output) {
  std::vector<Listed> files;
  if (!ListFolder(".", "", files)) return Fail("list");
  Output out{open(output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
  if (out.fd < 0) return Fail(output);
  const off_t dataStart = static_cast<off_t>(HeaderSize + EntrySize * files.size());
  out.at = dataStart;
  for (const Listed& file : files) {
    const int in = open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (in < 0 || fstat(in, &status) != 0 || status.st_size != file.size) return Fail("open");
    const size_t size = static_cast<size_t>(file.size);
    if (size < Block) {
      if (out.fill + size > Block && !out.PassOn()) return Fail("write");
      if (read(in, out.block.data() + out.fill, size) != static_cast<ssize_t>(size)) {
        return Fail("read");
      }
      out.fill += size;
    } else {
      if (!out.PassOn()) return Fail("write");
      off_t from = 0;
      for (size_t left = size; left > 0;) {
        const ssize_t copied = copy_file_range(in, &from, out.fd, &out.at, left, 0);
        if (copied <= 0) return Fail("copy");
        left -= static_cast<size_t>(copied);
      }
    }
    close(in);
  }
  if (!out.PassOn()) return Fail("write");
  std::vector<unsigned char> index(static_cast<size_t>(dataStart));
  std::memcpy(index.data(), "GOB \x14\0\0\0\x0c\0\0\0", 12);
  PutLe32(index.data() + 12, static_cast<uint32_t>(files.size()));
  off_t at = dataStart;
  for (size_t i = 0; i < files.size(); ++i) {
    unsigned char* entry = index.data() + HeaderSize + EntrySize * i;
    PutLe32(entry, static_cast<uint32_t>(at));
    PutLe32(entry + 4, static_cast<uint32_t>(files[i].size));
    std::memcpy(entry + 8, files[i].stored.data(), std::min(files[i].stored.size(), NameSize));
    at += files[i].size;
  }
  if (pwrite(out.fd, index.data(), index.size(), 0) != static_cast<ssize_t>(index.size())) {
    return Fail("index");
  }
  return close(out.fd) == 0 ? 0 : Fail("close");
}

int Pack(const char* output) {
  Output out{open(output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
  if (out.fd < 0) return Fail(output);
  if (!PackFolder(".", out) || !out.PassOn()) return Fail("pack");
  return close(out.fd) == 0 ? 0 : Fail("close");
}

// Makes the folders on a name's way, as "a/b/" for "a/b/c".
void MakeFolders(std::string& name) {
  for (size_t slash = name.find('/'); slash != std::string::npos;
       slash = name.find('/', slash + 1)) {
    name[slash] = '\0';
    mkdir(name.c_str(), 0777);
    name[slash] = '/';
  }
}

int Unpack(const char* archivePath) {
  const int archive = open(archivePath, O_RDONLY | O_CLOEXEC);
  if (archive < 0) return Fail(archivePath);
  unsigned char header[HeaderSize];
  if (pread(archive, header, HeaderSize, 0) != static_cast<ssize_t>(HeaderSize)) {
    return Fail("header");
  }
  const uint32_t indexOffset = Le32(header + 8);
  unsigned char count[4];
  if (pread(archive, count, 4, indexOffset) != 4) return Fail("count");
  std::vector<unsigned char> index(EntrySize * Le32(count));
  if (pread(archive, index.data(), index.size(), indexOffset + 4) !=
      static_cast<ssize_t>(index.size())) {
    return Fail("index");
  }
  for (size_t at = 0; at < index.size(); at += EntrySize) {
    const unsigned char* entry = index.data() + at;
    off_t from = Le32(entry);
    size_t size = Le32(entry + 4);
    std::string name(reinterpret_cast<const char*>(entry + 8),
                     strnlen(reinterpret_cast<const char*>(entry + 8), NameSize));
    for (char& c : name) {
      if (c == '\\') c = '/';
    }
    int out = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
      MakeFolders(name);
      out = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
    if (out < 0) return Fail(name.c_str());
    off_t to = 0;
    while (size > 0) {
      const ssize_t copied = copy_file_range(archive, &from, out, &to, size, 0);
      if (copied <= 0) return Fail("copy");
      size -= static_cast<size_t>(copied);
    }
    close(out);
  }
  close(archive);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "pack") == 0) return Pack(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "pack-checked") == 0) return PackChecked(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "unpack") == 0) return Unpack(argv[2]);
  std::fputs("usage: bench_floor pack OUTPUT | pack-checked OUTPUT | unpack ARCHIVE\n", stderr);
  return 2;
}
