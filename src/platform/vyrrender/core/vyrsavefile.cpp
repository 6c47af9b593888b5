/*
 * Gives Qt writers a QFile on the descriptor of a vyrTemp_file, which creates, renames and removes
 * the file itself. Bytes pass from the device's buffer to the descriptor at commit's flush, and
 * only then may the temporary be committed.
 */
#include "vyrrender/core/vyrsavefile.h"

#include "vyrrender/core/vyrtempfile.h"

vyrSave_file::vyrSave_file(const QString &path)
    : m_temp(std::make_unique<vyrTemp_file>(QFile::encodeName(path).toStdString()))
{
    // DontCloseHandle leaves the descriptor to m_temp, which still needs it after the device
    // closes.
    if (!m_temp->is_open() || !m_device.open(m_temp->fd(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        m_error = QString::fromLocal8Bit(m_temp->error_text().c_str());
}

vyrSave_file::~vyrSave_file() = default;

bool vyrSave_file::write(const QByteArray &bytes)
{
    return isOpen() && m_device.write(bytes) == bytes.size();
}

bool vyrSave_file::commit()
{
    if (!isOpen())
        return false;
    const bool written = m_device.flush() && m_device.error() == QFileDevice::NoError;
    // Read before close, which can clear the device's error text.
    if (!written)
        m_error = m_device.errorString();
    m_device.close();
    if (!written) {
        m_temp->discard();
        return false;
    }
    if (!m_temp->commit()) {
        m_error = QString::fromLocal8Bit(m_temp->error_text().c_str());
        return false;
    }
    return true;
}

void vyrSave_file::discard()
{
    m_device.close();
    m_temp->discard();
}

QString vyrSave_file::errorString() const { return m_error; }
