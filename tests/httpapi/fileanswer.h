#pragma once
// A route's answer with a file sent from its open descriptor, as the
// application's picture route gives it (the tests' and the benchmark's
// stand-in for that route).

#include "httpreactor_mg.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Answers the request with the file at `path`; with an empty JSON answer
// when it cannot be opened.
inline void answerWithFile(HttpReactor_MG* reactor, const CTask_FormData_Mongoose& request, const QString& path)
{
    CTask_FormData_Mongoose r;
    r.inherit(request);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0) {
        r.file_path = path;
        r.file = QSharedPointer<const CTask_ReplyFile>::create(fd, qint64(st.st_size));
    } else if (fd >= 0) {
        ::close(fd);
    }
    reactor->finishWorkAction(r);
}
