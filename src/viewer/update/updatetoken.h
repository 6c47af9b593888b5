// The update token: who asks for an update, in a QDataStream version-12
// record sent as lower-case hexadecimal.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>

struct UpdateTokenVersion {
    qint32 major = 0;
    qint32 minor = 0;
    qint32 build = 0;
    bool operator==(const UpdateTokenVersion &o) const
    {
        return major == o.major && minor == o.minor && build == o.build;
    }
    // "%1.%2.%3" in plain decimal.
    QString toString() const;
};

class UpdateToken {
public:
    qint16 formatVersion = 4;
    QString vendor;
    QString reserved1;
    QString reserved2;
    QString userName;
    QString hostName;
    QString operatingSystem;
    qint8 majorVersion = 0;
    qint8 minorVersion = 0;
    qint16 buildNumber = 0;
    qint8 code[4] = {0, 0, 0, 0};
    bool flag1 = false;
    bool flag2 = false;
    QMap<QString, UpdateTokenVersion> namedVersions;
    qint32 versionListMode = 0;
    QList<UpdateTokenVersion> versionList;
    qint32 trailing1 = 0;
    qint32 trailing2 = 0;

    QByteArray serialize() const;
    QByteArray toHex() const { return serialize().toHex(); }
    // False (the token unchanged) for text that is not hexadecimal or a
    // record that is short or malformed.
    bool fromHex(const QByteArray &hex);

    bool operator==(const UpdateToken &o) const;
};

// The language numbering of the update module: 0 "en" for any other name,
// 1 "chinese" "cn" ... 10 "traditional_chinese" "tc".
int updateLanguageNumber(const QString &languageName);
QString updateLanguageCode(int number);
