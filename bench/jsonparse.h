// A host's first step with every notification: the WebSocket's text message read
// into QVariant values, by maphost's JsonReader or by QJsonDocument (which wants
// UTF-8 bytes first). Each loop checks the read once, so that a failing read is
// not timed as a fast one.
#pragma once

#include "jsonreader.h"

#include <QJsonDocument>
#include <QString>
#include <QVariant>

#include <benchmark/benchmark.h>

// The text of an "objects" notification of a sensor S1 as a service sends it
// (one or two decimals, as radarsim writes them); shift moves every object.
QString objectsNotificationText(int objects, double shift);

inline QVariant readWithQJsonDocument(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).toVariant();
}

inline void benchmarkJsonReader(benchmark::State &state, const QString &text)
{
    QVariant value;
    if (!JsonReader::parse(text, &value) || value.userType() != QMetaType::QVariantMap) {
        state.SkipWithError("JsonReader did not read the notification");
        return;
    }
    for (auto _ : state) {
        JsonReader::parse(text, &value);
        benchmark::DoNotOptimize(value.constData());
    }
}

inline void benchmarkQJsonDocument(benchmark::State &state, const QString &text)
{
    if (readWithQJsonDocument(text).userType() != QMetaType::QVariantMap) {
        state.SkipWithError("QJsonDocument did not read the notification");
        return;
    }
    for (auto _ : state) {
        const QVariant value = readWithQJsonDocument(text);
        benchmark::DoNotOptimize(value.constData());
    }
}
