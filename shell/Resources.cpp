#include "shell/Resources.h"

#include <QtGlobal>

static void initLablixResources()
{
    Q_INIT_RESOURCE(lablix);
}

void ensureResources()
{
    static const bool done = (initLablixResources(), true);
    Q_UNUSED(done);
}
