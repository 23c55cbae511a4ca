// The program of the thread guard's own tests (CMakeLists.txt beside it), built with the tree's
// sanitizers as the test programs are: "thread" starts a thread and prints that it ran;
// "environment" fails when a variable of the guard is still in its environment, where the
// programs it starts would inherit it.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

int main(int argc, char** argv)
{
    const char* what = argc == 2 ? argv[1] : "";
    if (std::strcmp(what, "thread") == 0)
    {
        std::thread([] { std::cout << "the thread ran" << std::endl; }).join();
        return 0;
    }
    if (std::strcmp(what, "environment") == 0)
    {
        int left = 0;
        for (const char* name : {"LD_PRELOAD", "TARVO_THREAD_GUARD_FOLDER"})
        {
            if (std::getenv(name) != nullptr)
            {
                std::cout << name << " is still set" << std::endl;
                ++left;
            }
        }
        return left == 0 ? 0 : 1;
    }
    std::cerr << "usage: tarvo_thread_probe thread|environment" << std::endl;
    return 2;
}
