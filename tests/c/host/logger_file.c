/* Log files: the default file in the working directory and a named file below directories
   that do not exist yet. */
#define _POSIX_C_SOURCE 200809L

#include "tarvo_logger.h"

#include "host_check.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define CONTENT_SIZE 4096

/* Holds the template until mkdtemp, in main, replaces its XXXXXX in place; every path below is
   built from it. */
static char directory[256];

/* The file's first CONTENT_SIZE - 1 characters; "" when it cannot be read. */
static const char* content_of(const char* path)
{
    /* Shared by all calls: the next call overwrites the text an earlier one returned, so a caller
       finishes with one file before reading another. */
    static char content[CONTENT_SIZE];
    size_t length = 0;
    FILE* file = fopen(path, "r");
    if (file != NULL)
    {
        length = fread(content, 1, sizeof content - 1, file);
        fclose(file);
    }
    content[length] = '\0';
    return content;
}

static void the_default_file_in_the_working_directory(char* default_path, size_t size)
{
    char original[512];
    CHECK(getcwd(original, sizeof original) != NULL);
    /* The default file is expected in the directory current when the output is chosen, so the
       change comes first. Going back afterwards keeps the process out of a directory that
       remove_all deletes. */
    CHECK_INT(chdir(directory), 0);
    tarvo_logger_file();
    tarvo_logger(6, "into the default file");
    CHECK_INT(chdir(original), 0);

    /* With process id 1234 the name is logfile_1234.txt; main passes the path on to the later
       steps. */
    snprintf(default_path, size, "%s/logfile_%ld.txt", directory, (long)getpid());
    CHECK(strstr(content_of(default_path), "I [] File Logger Started\n") != NULL);
    CHECK(strstr(content_of(default_path), "I [tarvo.vantic] into the default file\n") != NULL);
}

static void a_named_file_below_missing_directories(const char* default_path)
{
    char named[512];
    const char* content;
    snprintf(named, sizeof named, "%s/made/too/named.log", directory);
    tarvo_logger_file_ex(named);
    tarvo_logger(4, "into the named file");
    tarvo_logger_file_ex(NULL); /* changes nothing */
    tarvo_logger(4, "still the named file");

    /* Read without waiting while the library still has the file open: the lines must be there once
       tarvo_logger returns. */
    content = content_of(named);
    CHECK(strstr(content, "I [] File Logger Started\n") != NULL);
    CHECK(strstr(content, "W [tarvo.vantic] into the named file\n") != NULL);
    CHECK(strstr(content, "W [tarvo.vantic] still the named file\n") != NULL);
    /* The named file replaces the default one as output instead of adding to it. */
    CHECK(strstr(content_of(default_path), "named file") == NULL);
}

static void remove_all(const char* default_path)
{
    char path[512];
    /* Deepest first, because remove takes a directory only when it is empty. */
    static const char* const below[] = {"made/too/named.log", "made/too", "made"};
    size_t i;
    /* The files stay open in the library; on Linux that does not keep them from going. */
    remove(default_path);
    for (i = 0; i < sizeof below / sizeof below[0]; ++i)
    {
        snprintf(path, sizeof path, "%s/%s", directory, below[i]);
        remove(path);
    }
    /* Succeeds only on an empty directory, so it also reveals a file that an unchecked remove
       above left behind. */
    CHECK_INT(rmdir(directory), 0);
}

int main(void)
{
    char default_path[512];
    const char* temp = getenv("TMPDIR");
    snprintf(directory, sizeof directory, "%s/tarvo-log-XXXXXX", temp != NULL && *temp != '\0' ? temp : "/tmp");
    if (!CHECK(mkdtemp(directory) != NULL))
        return host_check_result();
    the_default_file_in_the_working_directory(default_path, sizeof default_path);
    a_named_file_below_missing_directories(default_path);
    remove_all(default_path);
    return host_check_result();
}
