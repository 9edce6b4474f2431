#pragma once
// Tests whose subject is not face login start the program's parts in folders
// without the face models: the account cases in bare folders (reading the
// models costs seconds of processor time per start on a busy machine), the
// window in an install folder laid out as the install script does it, with
// the landmark model and without the descriptor network, which is put there
// by hand. The first start in a process says once that face login is
// unavailable; such a test expects that, in the case that starts first.

#include <QRegularExpression>
#include <QtTest>

inline void expectMissingFaceModel(const char* file)
{
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^face login unavailable: model (.*/)?%1 cannot be used: "
                                                           "no such file$")
                                                .arg(QRegularExpression::escape(QLatin1String(file)))));
}

inline void expectNoFaceNetwork()
{
    expectMissingFaceModel("dlib_face_recognition_resnet_model_v1.dat");
}

inline void expectNoFaceModels()
{
    expectMissingFaceModel("shape_predictor_68_face_landmarks.dat");
    expectNoFaceNetwork();
}
