// A child for the OCR exchange tests. argv[1] names what it does:
//   sleep <file>  writes its pid to <file>, then sleeps for a minute
//   inspect       writes what it inherited: its open descriptors, its core
//                 limit, the display and thread variables, and where its
//                 standard input and output live
//   exit          exits with status 3
//   empty         writes nothing
//   big           writes 8 MiB + 1 bytes
//   reply <json>  writes <json>
//   echo          copies its standard input to its standard output

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

void writeAll(const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(1, text.data() + done, text.size() - done);
        if (wrote <= 0)
            std::exit(2);
        done += size_t(wrote);
    }
}

std::string link(const char *path)
{
    char target[4096];
    const ssize_t length = ::readlink(path, target, sizeof(target));
    return length > 0 ? std::string(target, size_t(length)) : std::string();
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "sleep" && argc > 2) {
        FILE *file = std::fopen(argv[2], "w");
        std::fprintf(file, "%d", int(::getpid()));
        std::fclose(file);
        ::sleep(60);
        return 0;
    }
    if (mode == "inspect") {
        std::string text = "fds";
        DIR *dir = ::opendir("/proc/self/fd");
        const int own = ::dirfd(dir);
        while (dirent *entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own)
                continue;
            text += std::string(" ") + entry->d_name;
        }
        ::closedir(dir);
        rlimit core{};
        ::getrlimit(RLIMIT_CORE, &core);
        text += "\ncore " + std::to_string(core.rlim_cur) + " " + std::to_string(core.rlim_max);
        const char *display = std::getenv("DISPLAY");
        const char *threads = std::getenv("OMP_THREAD_LIMIT");
        text += std::string("\nDISPLAY ") + (display ? display : "(none)");
        text += std::string("\nOMP_THREAD_LIMIT ") + (threads ? threads : "(none)");
        text += "\nstdin " + link("/proc/self/fd/0");
        text += "\nstdout " + link("/proc/self/fd/1");
        text += "\nstderr " + link("/proc/self/fd/2");
        writeAll(text);
        return 0;
    }
    if (mode == "exit")
        return 3;
    if (mode == "empty")
        return 0;
    if (mode == "big") {
        writeAll(std::string(8 * 1024 * 1024 + 1, 'x'));
        return 0;
    }
    if (mode == "reply" && argc > 2) {
        writeAll(argv[2]);
        return 0;
    }
    if (mode == "echo") {
        char buffer[65536];
        ssize_t got;
        while ((got = ::read(0, buffer, sizeof(buffer))) > 0)
            writeAll(std::string(buffer, size_t(got)));
        return 0;
    }
    return 9;
}
