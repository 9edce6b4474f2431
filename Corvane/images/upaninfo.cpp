#include "upaninfo.h"

void registerUPanInfoMetaTypes()
{
    qRegisterMetaType<UPanInfo>("UPanInfo");
    qRegisterMetaType<QVector<UPanInfo>>("QVector<UPanInfo>");
}
