#include "uAppException.h"

EAppException::EAppException(QString AMessage) : FMessage(std::move(AMessage)), FUtf8(FMessage.toUtf8()) {}
