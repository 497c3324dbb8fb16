// The boundary between the program and its HTTP module. The module is the
// only code that links the packaged cpp-httplib, whose TLS and compression
// dependencies take most of a start-up; the program opens it only once the
// listening socket is up and the ready line is out.
#pragma once

#include "view/routes.h"

namespace qv {

using RequestHandler = Response (*)(const Request& request, void* state);

}  // namespace qv

// Serves connections from `listen_fd` until the server stops; false when
// the server could not run.
extern "C" bool qv_http_serve(int listen_fd, qv::RequestHandler handler, void* state);
