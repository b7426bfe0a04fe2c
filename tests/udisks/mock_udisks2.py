#!/usr/bin/python3
"""A stand-in for the UDisks2 service (version 2.9) on a private bus, for the tests.

It owns org.freedesktop.UDisks2 on the bus that DBUS_SYSTEM_BUS_ADDRESS names and exports its objects
with libudisks2's own generated skeletons, so names, signatures, property encodings and the object
manager's signals are the real ones. It behaves as the service does with diskettes:

- a USB floppy drive ("usb") is never probed for media: MediaAvailable stays true, Size stays 0,
  Ejectable false, and its block always has the Filesystem interface; a diskette shows only as the
  block's Id* properties changing;
- a legacy drive ("fd", /dev/fdN) is never probed at all: its Id* stay empty, only Mount tells;
- Zip and LS-120 drives ("zip", "ls120") detect media: the Filesystem interface comes and goes;
- a plain disk ("disk") is no floppy drive, for filling the tree;
- Manager.LoopSetup makes a loop block whose file system is probed a moment after the call returns;
- Block.OpenForBackup hands over a descriptor open for reading on the diskette's image (the raw device, as
  the service hands it over), or fails as the service does with no medium; the image may be one served by
  the slow and faulty layer (tests/slowdisk), so that its reads are delayed, failed and counted there.

Filesystem.Mount really mounts the diskette's image with fusefat under the media folder given.

The tests steer it through the interface org.lablix.test.Mock at /org/lablix/test/Mock.
"""

import argparse
import os
import shutil
import subprocess
import sys
import time

import gi

gi.require_version("UDisks", "2.0")
from gi.repository import Gio, GLib, UDisks  # noqa: E402

ROOT = "/org/freedesktop/UDisks2"
ERROR = "org.freedesktop.UDisks2.Error."

CONTROL_XML = """
<node>
  <interface name="org.lablix.test.Mock">
    <method name="AddDrive">
      <arg direction="in" type="s" name="kind"/>
      <arg direction="in" type="s" name="name"/>
      <arg direction="out" type="o" name="block"/>
    </method>
    <method name="RemoveDrive"><arg direction="in" type="o" name="block"/></method>
    <method name="Insert">
      <arg direction="in" type="o" name="block"/>
      <arg direction="in" type="s" name="image"/>
    </method>
    <method name="InsertMounted">
      <arg direction="in" type="o" name="block"/>
      <arg direction="in" type="s" name="image"/>
      <arg direction="out" type="s" name="mount_point"/>
    </method>
    <method name="Remove"><arg direction="in" type="o" name="block"/></method>
    <method name="Automount">
      <arg direction="in" type="o" name="block"/>
      <arg direction="out" type="s" name="mount_point"/>
    </method>
    <method name="Refuse">
      <arg direction="in" type="s" name="method"/>
      <arg direction="in" type="s" name="error"/>
      <arg direction="in" type="s" name="message"/>
    </method>
    <method name="SetLabel">
      <arg direction="in" type="o" name="block"/>
      <arg direction="in" type="s" name="label"/>
    </method>
    <method name="StampLabel"><arg direction="in" type="o" name="block"/></method>
    <method name="Loops"><arg direction="out" type="ao" name="blocks"/></method>
    <method name="Ping"/>
  </interface>
</node>
"""


def boot_sector_facts(image):
    """(fat type, label, uuid) of a FAT image's boot sector, or None when it holds no FAT file system."""
    try:
        with open(image, "rb") as f:
            sector = f.read(512)
    except OSError:
        return None
    if len(sector) < 512 or sector[0] not in (0xEB, 0xE9):
        return None
    bytes_per_sector = int.from_bytes(sector[11:13], "little")
    if bytes_per_sector not in (512, 1024, 2048, 4096):
        return None
    if sector[38] in (0x28, 0x29):  # extended boot record of FAT12/16
        serial = int.from_bytes(sector[39:43], "little")
        label = sector[43:54].decode("latin-1").rstrip()
        kind = sector[54:62].decode("latin-1").strip().lower() or "fat"
    else:
        serial, label, kind = 0, "", "fat12"
    if label == "NO NAME":
        label = ""
    uuid = "%04X-%04X" % (serial >> 16, serial & 0xFFFF)
    return kind, label, uuid


class Device:
    """One drive with its whole-disk block, or one loop block."""

    def __init__(self, mock, kind, name, number):
        self.mock = mock
        self.kind = kind
        self.name = name
        self.image = None
        self.mount_point = None
        self.read_only = False
        self.fd = -1
        self.block_path = "%s/block_devices/%s" % (ROOT, name)
        self.block_object = UDisks.ObjectSkeleton.new(self.block_path)
        self.block = UDisks.BlockSkeleton()
        self.block.set_property("device", "/dev/" + name)
        self.block.set_property("preferred-device", "/dev/" + name)
        self.block.set_property("device-number", number)
        self.block.set_property("hint-auto", kind != "disk")
        self.block.set_property("hint-system", kind in ("disk", "loop"))
        self.block.set_property("id", "by-id-%s-%s" % (kind, name))
        self.block.connect("handle-open-for-backup", self.handle_open_for_backup)
        self.block_object.set_block(self.block)
        self.filesystem = None
        self.drive_object = None
        self.drive = None
        if kind != "loop":
            self.make_drive()
        if kind in ("usb", "fd"):
            self.add_filesystem()  # a drive that does not detect media always has one
        elif kind == "disk":
            self.block.set_property("size", 8 << 30)
            self.block.set_property("id-usage", "filesystem")
            self.block.set_property("id-type", "ext4")
            self.add_filesystem()

    def make_drive(self):
        compat = {"usb": ["floppy"], "fd": [], "zip": ["floppy_zip"], "ls120": ["floppy_ls120"], "disk": []}
        path = "%s/drives/%s_%s" % (ROOT, self.kind, self.name)
        self.drive_object = UDisks.ObjectSkeleton.new(path)
        self.drive = UDisks.DriveSkeleton()
        d = self.drive
        d.set_property("vendor", {"usb": "TEAC", "zip": "IOMEGA", "ls120": "MATSHITA"}.get(self.kind, ""))
        d.set_property("model", {"usb": "FD-05PUB", "zip": "ZIP 100", "ls120": "LS-120"}.get(self.kind, ""))
        d.set_property("id", "%s-%s" % (self.kind, self.name))
        d.set_property("media-compatibility", compat[self.kind])
        d.set_property("media-removable", self.kind != "disk")
        # Drives that are never probed claim a medium all the time.
        d.set_property("media-available", self.kind in ("usb", "fd", "disk"))
        d.set_property("size", 8 << 30 if self.kind == "disk" else 0)
        d.set_property("ejectable", self.kind in ("zip", "ls120"))
        d.set_property("removable", self.kind != "disk")
        d.set_property("connection-bus", "usb" if self.kind in ("usb", "zip", "ls120") else "")
        d.set_property("sort-key", "01" + self.name)
        self.drive_object.set_drive(d)
        self.block.set_property("drive", path)

    def add_filesystem(self):
        if self.filesystem is None:
            self.filesystem = UDisks.FilesystemSkeleton()
            self.filesystem.set_property("mount-points", [])
            self.filesystem.connect("handle-mount", self.handle_mount)
            self.filesystem.connect("handle-unmount", self.handle_unmount)
            self.block_object.set_filesystem(self.filesystem)

    def drop_filesystem(self):
        if self.filesystem is not None:
            self.block_object.set_filesystem(None)
            self.filesystem = None

    def probe(self, facts):
        """Sets what probing the medium found, or clears it (facts None)."""
        kind, label, uuid = facts if facts else ("", "", "")
        b = self.block
        b.set_property("id-usage", "filesystem" if facts else "")
        b.set_property("id-type", "vfat" if facts else "")
        b.set_property("id-version", kind.upper() if facts else "")
        b.set_property("id-label", label)
        b.set_property("id-uuid", uuid)

    # The medium

    def insert(self, image):
        if self.image is not None:
            self.remove()
        self.image = image
        facts = boot_sector_facts(image)
        if self.kind == "usb":
            self.probe(facts)
        elif self.kind in ("zip", "ls120"):
            size = os.path.getsize(image)
            self.drive.set_property("media-available", True)
            self.drive.set_property("size", size)
            self.block.set_property("size", size)
            self.probe(facts)
            if facts:
                self.add_filesystem()

    def remove(self):
        if self.mount_point:
            self.unmount()
        self.image = None
        if self.kind == "usb":
            self.probe(None)
        elif self.kind in ("zip", "ls120"):
            self.drop_filesystem()
            self.probe(None)
            self.drive.set_property("media-available", False)
            self.drive.set_property("size", 0)
            self.block.set_property("size", 0)

    # Mounting

    def mount(self):
        """Mounts the medium as the service does; returns (error name, message) or the mount point."""
        device = "/dev/" + self.name
        if self.mount_point:
            return ("AlreadyMounted", "Device %s is already mounted at `%s'." % (device, self.mount_point))
        if self.image is None or boot_sector_facts(self.image) is None:
            reason = "No such device or address" if self.kind == "fd" else "No medium found"
            return ("Failed", "Error mounting %s: %s" % (device, reason))
        _, label, uuid = boot_sector_facts(self.image)
        base = os.path.join(self.mock.media, label or uuid or "disk")
        mount_point, n = base, 1
        while os.path.exists(mount_point):
            mount_point = "%s%d" % (base, n)
            n += 1
        os.makedirs(mount_point)
        options = "ro" if self.read_only else "rw+"
        done = subprocess.run(["fusefat", "-o", options, self.image, mount_point],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if done.returncode != 0:
            os.rmdir(mount_point)
            return ("Failed", "Error mounting %s at %s: %s" % (device, mount_point, done.stderr.strip()))
        self.mount_point = mount_point
        self.filesystem.set_property("mount-points", [mount_point])
        return mount_point

    def unmount(self):
        if not self.mount_point:
            return ("NotMounted", "Device `/dev/%s' is not mounted" % self.name)
        done = subprocess.run(["fusermount", "-u", self.mount_point], stderr=subprocess.PIPE, text=True)
        if done.returncode != 0:
            return ("DeviceBusy", "Error unmounting /dev/%s: %s" % (self.name, done.stderr.strip()))
        os.rmdir(self.mount_point)
        self.mount_point = None
        if self.filesystem is not None:
            self.filesystem.set_property("mount-points", [])
        return None

    def handle_mount(self, iface, invocation, options):
        refused = self.mock.refusal("Mount")
        if refused:
            invocation.return_dbus_error(ERROR + refused[0], refused[1])
            return True
        result = self.mount()
        if isinstance(result, tuple):
            invocation.return_dbus_error(ERROR + result[0], result[1])
        else:
            iface.complete_mount(invocation, result)
        return True

    def handle_unmount(self, iface, invocation, options):
        result = self.unmount()
        if result:
            invocation.return_dbus_error(ERROR + result[0], result[1])
        else:
            iface.complete_unmount(invocation)
        return True

    def handle_open_for_backup(self, iface, invocation, fd_list, options):
        refused = self.mock.refusal("OpenForBackup")
        if refused:
            invocation.return_dbus_error(ERROR + refused[0], refused[1])
            return True
        if self.image is None:
            invocation.return_dbus_error(ERROR + "Failed", "Error opening /dev/%s: No medium found" % self.name)
            return True
        try:
            fd = os.open(self.image, os.O_RDONLY | os.O_CLOEXEC)
        except OSError as e:
            invocation.return_dbus_error(ERROR + "Failed", "Error opening /dev/%s: %s" % (self.name, e.strerror))
            return True
        out = Gio.UnixFDList.new()
        index = out.append(fd)
        os.close(fd)
        iface.complete_open_for_backup(invocation, out, GLib.Variant("h", index))
        return True

    def handle_delete(self, iface, invocation, options):
        if self.mount_point:
            invocation.return_dbus_error(ERROR + "Failed", "Error deleting loop device: device is busy")
            return True
        iface.complete_delete(invocation)
        self.mock.forget(self)
        return True

    def export(self, manager):
        if self.drive_object is not None:
            manager.export(self.drive_object)
        manager.export(self.block_object)

    def unexport(self, manager):
        if self.mount_point:
            self.unmount()
        manager.unexport(self.block_path)
        if self.drive_object is not None:
            manager.unexport(self.drive_object.get_object_path())
        if self.fd >= 0:
            os.close(self.fd)
            self.fd = -1


class Mock:
    def __init__(self, media):
        self.media = media
        self.devices = {}
        self.refusals = {}
        self.loops = 0
        self.manager = Gio.DBusObjectManagerServer.new(ROOT)
        manager_object = UDisks.ObjectSkeleton.new(ROOT + "/Manager")
        self.udisks_manager = UDisks.ManagerSkeleton()
        self.udisks_manager.set_property("version", "2.9.4")
        self.udisks_manager.set_property("supported-filesystems", ["vfat", "ext4"])
        self.udisks_manager.connect("handle-loop-setup", self.handle_loop_setup)
        manager_object.set_manager(self.udisks_manager)
        self.manager.export(manager_object)

    def refusal(self, method):
        return self.refusals.pop(method, None)

    def forget(self, device):
        device.unexport(self.manager)
        self.devices.pop(device.block_path, None)

    def device(self, path):
        if path not in self.devices:
            raise KeyError("no such block " + path)
        return self.devices[path]

    def add_drive(self, kind, name):
        if kind not in ("usb", "fd", "zip", "ls120", "disk"):
            raise ValueError("unknown kind " + kind)
        majors = {"fd": 2}
        number = (majors.get(kind, 8) << 8) | (len(self.devices) * 16 % 256)
        device = Device(self, kind, name, number)
        self.devices[device.block_path] = device
        device.export(self.manager)
        return device.block_path

    def handle_loop_setup(self, iface, invocation, fd_list, fd_index, options):
        refused = self.refusal("LoopSetup")
        if refused:
            invocation.return_dbus_error(ERROR + refused[0], refused[1])
            return True
        fd = fd_list.get(fd_index.get_handle())
        backing = os.readlink("/proc/self/fd/%d" % fd)
        read_only = bool(options.unpack().get("read-only", False))
        flags = os.O_RDONLY if read_only else os.O_RDWR
        try:
            # The service opens the file again through the descriptor it was given, as the loop driver does.
            os.close(os.open("/proc/self/fd/%d" % fd, flags))
        except OSError as e:
            os.close(fd)
            invocation.return_dbus_error(ERROR + "Failed", "Error setting up loop device: %s" % e.strerror)
            return True
        number = self.loops
        self.loops += 1
        device = Device(self, "loop", "loop%d" % number, (7 << 8) | number)
        device.fd = fd
        device.image = backing
        device.read_only = read_only
        size = os.path.getsize(backing)
        device.block.set_property("size", size)
        device.block.set_property("read-only", read_only)
        device.block.set_property("drive", "/")
        device.loop = UDisks.LoopSkeleton()
        device.loop.set_property("backing-file", backing)
        device.loop.set_property("setup-by-uid", os.getuid())
        device.loop.connect("handle-delete", device.handle_delete)
        device.block_object.set_loop(device.loop)
        self.devices[device.block_path] = device
        device.export(self.manager)
        iface.complete_loop_setup(invocation, None, device.block_path)

        # The file system is probed after the call has returned, as udev does it.
        def probe():
            if device.block_path in self.devices:
                facts = boot_sector_facts(backing)
                device.probe(facts)
                if facts:
                    device.add_filesystem()
            return False

        GLib.timeout_add(50, probe)
        return True

    def control(self, conn, sender, path, iface, method, params, invocation):
        args = params.unpack()
        try:
            result = None
            if method == "AddDrive":
                result = GLib.Variant("(o)", (self.add_drive(*args),))
            elif method == "RemoveDrive":
                self.forget(self.device(args[0]))
            elif method == "Insert":
                self.device(args[0]).insert(args[1])
            elif method == "Remove":
                self.device(args[0]).remove()
            elif method in ("Automount", "InsertMounted"):
                # InsertMounted: the desktop mounts the diskette before anyone hears it came.
                if method == "InsertMounted":
                    self.device(args[0]).insert(args[1])
                mounted = self.device(args[0]).mount()
                if isinstance(mounted, tuple):
                    raise RuntimeError(mounted[1])
                result = GLib.Variant("(s)", (mounted,))
            elif method == "Refuse":
                self.refusals[args[0]] = (args[1], args[2])
            elif method == "SetLabel":
                self.device(args[0]).block.set_property("id-label", args[1])
            elif method == "StampLabel":
                # The label is the monotonic clock (in ns) at the moment the signal is sent, for timing it.
                block = self.device(args[0]).block
                block.set_property("id-label", "%d" % time.monotonic_ns())
                block.flush()
            elif method == "Loops":
                loops = [p for p, d in self.devices.items() if d.kind == "loop"]
                result = GLib.Variant("(ao)", (loops,))
            invocation.return_value(result)
        except Exception as e:  # the test sees what went wrong
            invocation.return_dbus_error("org.lablix.test.Mock.Error", str(e))

    def shutdown(self):
        for device in list(self.devices.values()):
            if device.mount_point:
                device.unmount()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--media", required=True, help="folder under which diskettes are mounted")
    parser.add_argument("--ready", help="file written once the service's name is owned")
    args = parser.parse_args()
    if shutil.which("fusefat") is None:
        sys.exit("fusefat is missing")
    os.makedirs(args.media, exist_ok=True)

    address = os.environ["DBUS_SYSTEM_BUS_ADDRESS"]
    conn = Gio.DBusConnection.new_for_address_sync(
        address,
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    mock = Mock(args.media)
    mock.manager.set_connection(conn)
    node = Gio.DBusNodeInfo.new_for_xml(CONTROL_XML)
    conn.register_object("/org/lablix/test/Mock", node.interfaces[0], mock.control, None, None)
    loop = GLib.MainLoop()

    def owned(*_):
        if args.ready:
            with open(args.ready, "w") as f:
                f.write("ready\n")

    def lost(*_):
        loop.quit()

    Gio.bus_own_name_on_connection(conn, "org.freedesktop.UDisks2", Gio.BusNameOwnerFlags.NONE, owned, lost)
    for signal in (2, 15):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal, lambda: (loop.quit(), False)[1])
    try:
        loop.run()
    finally:
        mock.shutdown()


if __name__ == "__main__":
    main()
