// The program of the thread guard's own tests (CMakeLists.txt beside it), built with the tree's
// sanitizers as the test programs are, once with the guard (tarvo_thread_probe) and once without
// (tarvo_unguarded_probe). Its arguments are steps, taken in order: "thread" starts a thread and
// prints that it ran; "preloaded" fails unless the library that the test preloads
// (preload_mark.c) is loaded; "--" starts the program behind it with the arguments after that
// and ends with its status.
#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <iostream>
#include <thread>

extern char** environ;

namespace
{

int startProgram(char** arguments)
{
    pid_t child = 0;
    const int error = posix_spawn(&child, arguments[0], nullptr, nullptr, arguments, environ);
    if (error != 0)
    {
        std::cerr << "cannot start " << arguments[0] << ": " << std::strerror(error) << std::endl;
        return 1;
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child)
    {
        std::cerr << "lost " << arguments[0] << std::endl;
        return 1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char** argv)
{
    for (int index = 1; index < argc; ++index)
    {
        const char* step = argv[index];
        if (std::strcmp(step, "thread") == 0)
        {
            std::thread([] { std::cout << "the thread ran" << std::endl; }).join();
        }
        else if (std::strcmp(step, "preloaded") == 0)
        {
            if (dlsym(RTLD_DEFAULT, "tarvo_preload_mark") == nullptr)
            {
                std::cout << "the preloaded library is not loaded" << std::endl;
                return 1;
            }
        }
        else if (std::strcmp(step, "--") == 0 && index + 1 < argc)
        {
            return startProgram(argv + index + 1);
        }
        else
        {
            std::cerr << "usage: " << argv[0] << " [thread|preloaded]... [-- program arguments...]" << std::endl;
            return 2;
        }
    }
    return 0;
}
