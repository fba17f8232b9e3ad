/*
 * Defines the state interface's constructor and destructor out of line.
 */
#include "views/AppStateFacade.h"

namespace vantle {

AppStateFacade::AppStateFacade(QObject *parent)
    : QObject(parent)
{ }

AppStateFacade::~AppStateFacade() = default;

} // namespace vantle
