<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="vi_VN" sourcelanguage="zh_CN">
<context>
    <name>CammerSingleton</name>
    <message>
        <source>颜色斑点</source>
        <translation>Đốm màu</translation>
    </message>
    <message>
        <source>AI缺陷</source>
        <translation>Lỗi AI</translation>
    </message>
    <message>
        <source>温度检测</source>
        <translation>Phát hiện nhiệt độ</translation>
    </message>
</context>
</TS>
