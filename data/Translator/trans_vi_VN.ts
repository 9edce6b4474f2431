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
    <message>
        <source>最小面积</source>
        <translation>Diện tích nhỏ nhất</translation>
    </message>
    <message>
        <source>最大面积</source>
        <translation>Diện tích lớn nhất</translation>
    </message>
    <message>
        <source>最小灰度</source>
        <translation>Mức xám nhỏ nhất</translation>
    </message>
    <message>
        <source>最大灰度</source>
        <translation>Mức xám lớn nhất</translation>
    </message>
    <message>
        <source>灵敏度</source>
        <translation>Độ nhạy</translation>
    </message>
    <message>
        <source>报警面积</source>
        <translation>Diện tích báo động</translation>
    </message>
    <message>
        <source>过滤尺寸</source>
        <translation>Kích thước lọc</translation>
    </message>
    <message>
        <source>%1次检测</source>
        <translation>Kiểm tra lần %1</translation>
    </message>
    <message>
        <source>成品检测</source>
        <translation>Kiểm tra sản phẩm</translation>
    </message>
    <message>
        <source>模腔检测</source>
        <translation>Kiểm tra khuôn</translation>
    </message>
    <message>
        <source>确定要同步%1参数到%2吗？</source>
        <translation>Có chắc chắn đồng bộ tham số %1 sang %2?</translation>
    </message>
</context>
<context>
    <name>CComp_DialogFrame</name>
    <message>
        <source>确定</source>
        <translation>Xác nhận</translation>
    </message>
</context>
<context>
    <name>CComp_SimpMsgBox</name>
    <message>
        <source>取消</source>
        <translation>Hủy</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>Xác nhận</translation>
    </message>
</context>
<context>
    <name>CComp_ProgressDialog</name>
    <message>
        <source>please wait...</source>
        <translation>Vui lòng chờ...</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>hủy</translation>
    </message>
</context>
<context>
    <name>NumCharInput</name>
    <message>
        <source>确定</source>
        <translation>Xác nhận</translation>
    </message>
</context>
<context>
    <name>EditAutoFocusBox</name>
    <message>
        <source>缩小</source>
        <translation>Thu nhỏ</translation>
    </message>
    <message>
        <source>放大</source>
        <translation>Phóng to</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>否</source>
        <translation>Không</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Có</translation>
    </message>
</context>
<context>
    <name>WarnDialog</name>
    <message>
        <source>确定</source>
        <translation>Xác nhận</translation>
    </message>
</context>
<context>
    <name>ExportDataSelectDlg</name>
    <message>
        <source>导出</source>
        <translation>Xuất</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Thoát</translation>
    </message>
    <message>
        <source>未选择要导出的文件，请重新选择</source>
        <translation>Chưa chọn tệp để xuất,
vui lòng chọn lại</translation>
    </message>
</context>
<context>
    <name>Slider</name>
    <message>
        <source>+ 1</source>
        <translation>+ 1</translation>
    </message>
    <message>
        <source>- 1</source>
        <translation>- 1</translation>
    </message>
</context>
</TS>
