#pragma once
// A temporary directory laid out like the system's /sys and /dev, with USB
// adapters, UARTs and pseudo-terminals as the kernel and udev lay them out.
// The device nodes are empty files: nothing here may ever be opened.
#include "serial/DeviceTree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace serialtest {

struct UsbIdentity {
    QString maker, product, serialNumber, vendorId, productId;
};

class FakeDeviceTree {
public:
    FakeDeviceTree() { MakeDir("/dev"); MakeDir("/sys/class/tty"); }

    serial::DeviceTree Tree() const { return serial::DeviceTree(root_.path()); }
    QString Path(const QString& systemPath) const { return root_.path() + systemPath; }

    // A USB serial adapter `tty` (ttyUSBn, ttyACMn) on USB port `usbPort`,
    // with its by-id link when `byId` is given (udev makes none without
    // vendor strings on some systems).
    void AddUsbAdapter(const QString& tty, const QString& usbPort, const UsbIdentity& id, const QString& byId = {})
    {
        const QString usb = "/sys/devices/pci0000:00/usb1/" + usbPort;
        const QString port = usb + "/" + usbPort + ":1.0/" + tty;
        MakeDir(port);
        Write(usb + "/idVendor", id.vendorId);
        Write(usb + "/idProduct", id.productId);
        if (!id.maker.isEmpty())
            Write(usb + "/manufacturer", id.maker);
        if (!id.product.isEmpty())
            Write(usb + "/product", id.product);
        if (!id.serialNumber.isEmpty())
            Write(usb + "/serial", id.serialNumber);
        AddClassEntry(tty, port);
        AddNode("/dev/" + tty);
        if (!byId.isEmpty()) {
            MakeDir("/dev/serial/by-id");
            Link("../../" + tty, "/dev/serial/by-id/" + byId);
        }
    }

    // A UART slot of the serial core; type 0 is a slot with no UART behind it.
    void AddUart(const QString& tty, int type)
    {
        const QString port = "/sys/devices/platform/serial8250/" + tty;
        MakeDir(port);
        AddClassEntry(tty, port);
        Write("/sys/class/tty/" + tty + "/type", QString::number(type));
        AddNode("/dev/" + tty);
    }

    void AddPseudoTerminal(int n) { MakeDir("/dev/pts"); AddNode("/dev/pts/" + QString::number(n)); }

    void AddNode(const QString& systemPath) { Write(systemPath, {}); }
    void Remove(const QString& systemPath) { ASSERT_TRUE(QFile::remove(Path(systemPath))) << systemPath.toStdString(); }
    void Link(const QString& target, const QString& systemPath)
    {
        ASSERT_TRUE(QFile::link(target, Path(systemPath))) << systemPath.toStdString();
    }
    void MakeDir(const QString& systemPath) { ASSERT_TRUE(QDir().mkpath(Path(systemPath))); }

private:
    void AddClassEntry(const QString& tty, const QString& deviceDir)
    {
        MakeDir("/sys/class/tty/" + tty);
        Link(Path(deviceDir), "/sys/class/tty/" + tty + "/device");
    }
    void Write(const QString& systemPath, const QString& text)
    {
        QFile file(Path(systemPath));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << systemPath.toStdString();
        file.write(text.toUtf8() + (text.isEmpty() ? "" : "\n"));
    }

    QTemporaryDir root_;
};

}  // namespace serialtest
