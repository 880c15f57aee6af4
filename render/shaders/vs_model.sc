$input a_position, a_normal, a_texcoord0, a_texcoord1
$output v_texcoord0, v_position, v_normal, v_light

// Model parts in view space; texture coordinate 1 carries the vertex's light colour.

#include <bgfx_shader.sh>
#include "shading.sh"

uniform vec4 u_camera;
uniform vec4 u_shake;

void main()
{
	gl_Position = projectViewPoint(a_position, u_camera, u_shake);
	v_texcoord0 = a_texcoord0;
	v_position = a_position;
	v_normal = a_normal;
	v_light = a_texcoord1;
}
